// The record a point constraint hands to KxCONSTRUCTORM_TRANSFORMATTR for one managed attribute.
#pragma once

#include <cstdint>

struct KxManagedAttr;

struct KxKinematicAttr {
    int32_t count;      // elements in the value array
    int32_t stride;     // bytes between elements
    uint32_t type;      // value type: 10 vector, 11 four-vector
    double weight;      // how strongly the constructor applies, 1 by default
    uint32_t attribute; // the attribute being evaluated
    int32_t index;      // its index, -1 when not indexed
    double time;        // the evaluation time
    int64_t keyframer;  // the key framer's word
    KxManagedAttr* managed;
};
