// Records the keyframer and the constraints exchange while an animated attribute is evaluated.
#pragma once

#include <cstdint>

// Evaluation record: p2 of KxACONSTRM_EVALUATE, filled by the keyframer for each (tag, constraint) pair.
struct KxAcEvalRecord {
    void* object;         // the animated object
    uint32_t tag;         // attribute id
    int32_t index;        // attribute index, -1 for a plain attribute
    void* handlerContext; // the attribute handler's context; null in the weight pass
    void* tagRecord;      // the keyframer's entry for the attribute
};
static_assert(sizeof(KxAcEvalRecord) == 32, "object, tag and index, two 64-bit words");

// Attribute record the point constraint hands to its input object as p2 of the input method.
struct KxAcAttrRecord {
    int32_t numVals;      // value count
    int32_t arraySkip;    // byte distance between values
    int32_t type;         // attribute type code
    double weight;        // the constraint's weight
    uint32_t tag;         // attribute id (from the evaluation record)
    int32_t index;        // attribute index (from the evaluation record)
    double time;          // the constraint's time
    void* handlerContext; // passed through from the evaluation record
    void* tagRecord;      // passed through from the evaluation record
};

// ---- curve points ----
// One point of a curve's sub-curve list, as the curve's Points attributes (49500 + sub-curve) hand it out.
// The layout is the curve's interface record; a test of the curve library checks both agree.
struct KxAcCurvePoint {
    KxAcCurvePoint* succ;
    KxAcCurvePoint* pred;
    char* name;
    uint8_t pri;
    uint8_t kind;
    uint8_t selected;
    double x;
    double y;
    double weight;
};
