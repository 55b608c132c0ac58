// Attribute paths: getting and setting attributes by dotted names (attribute, index or element number,
// child object, channel) through the descriptors each class level publishes.
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>

#include "kx/kxlang.h"
#include "kxobjrecord.h"

namespace {
// Reading a path part by part.
struct PathCursor {
    const char* rest;
    bool last = false;

    explicit PathCursor(const char* path) : rest(path) {}
    // The next part; false when none is left.
    bool next(std::string* part) {
        if (last || !rest) return false;
        const char* dot = strchr(rest, '.');
        size_t n = dot ? size_t(dot - rest) : strlen(rest);
        part->assign(rest, n);
        rest = dot ? dot + 1 : rest + n;
        last = !dot;
        return true;
    }
};

// A decimal number from 0 to INT32_MAX, the whole part.
bool number(const std::string& part, int32_t* out) {
    if (part.empty() || part[0] < '0' || part[0] > '9') return false;
    errno = 0;
    char* end = nullptr;
    long long v = strtoll(part.c_str(), &end, 10);
    if (errno || *end || v > INT32_MAX) return false;
    *out = int32_t(v);
    return true;
}

// Bytes of one array element as the paths read and write it; 0 for a type they do not handle.
int32_t elementBytes(uint32_t type) {
    switch (type) {
    case KxTID_INT:
    case KxTID_BOOL: return 4;
    case KxTID_FLOAT: return 8;
    case KxTID_WORD: return 2;
    case KxTID_BYTE: return 1;
    case KxTID_FLOATCOLOR:
    case KxTID_VECTOR4: return 32;
    case KxTID_FLOATCOLOR3:
    case KxTID_VECTOR: return 24;
    case KxTID_AXIS: return 48;
    case KxTID_COORDSYS: return 96;
    default: return 0;
    }
}

// Channel number of a colour or vector value; -1 for another name or another type.
int32_t channelOf(uint32_t type, const std::string& name) {
    const char* names = nullptr;
    switch (type) {
    case KxTID_FLOATCOLOR: names = "rgba"; break;
    case KxTID_FLOATCOLOR3: names = "rgb"; break;
    case KxTID_VECTOR: names = "xyz"; break;
    case KxTID_VECTOR4: names = "xyzw"; break;
    default: return -1;
    }
    if (name.size() != 1) return -1;
    const char* at = strchr(names, name[0]);
    return at && name[0] ? int32_t(at - names) : -1;
}

// The attribute a path has reached, with where its value lives.
struct Target {
    void* obj;
    KxTagDescr descr;
    bool indexed;
    int32_t index;
    char* element; // the array element, or null for an attribute reached by the attribute messages
    int32_t stride;
};

bool getValue(const Target& t, void* to) {
    if (t.indexed) return KxSendMsgA3(t.obj, KxRM_GETINDEXED, t.descr.tag, t.index, to) == 0;
    KxTagItem tags[] = {{t.descr.tag, 0, reinterpret_cast<intptr_t>(to)}, {KxTAG_END, 0, 0}};
    return KxSendMsgA3(t.obj, KxRM_GET, 0, 0, tags) == 0;
}

bool setValue(const Target& t, int64_t value) {
    if (t.indexed)
        return KxSendMsgA3(t.obj, KxRM_SETINDEXED, t.descr.tag, t.index,
                           reinterpret_cast<KxMsgArgs>(intptr_t(value))) == 0;
    KxTagItem tags[] = {{t.descr.tag, 0, value}, {KxTAG_END, 0, 0}};
    return KxSendMsgA3(t.obj, KxRM_SET, 0, 0, tags) == 0;
}

// The element's bytes for its type; an element smaller than its type is refused, never overrun.
int32_t elementSize(const Target& t, int32_t line) {
    int32_t bytes = elementBytes(t.descr.type);
    if (bytes == 0) {
        KxErrPos("kxroot", line);
        Kx_Error("Not supported type %d", int32_t(t.descr.type));
        return 0;
    }
    if (t.stride < bytes) {
        KxErrPos("kxroot", line);
        Kx_Error("Array element of %d bytes cannot hold type %d", t.stride, int32_t(t.descr.type));
        return 0;
    }
    return bytes;
}

void fillInfo(KxTagDescr* info, const KxTagDescr& d, uint32_t type) {
    if (!info) return;
    memset(info, 0, sizeof *info);
    info->tag = d.tag;
    info->flags = d.flags;
    info->type = type;
}

// The path ends at the attribute: the whole value.
int64_t wholeValue(const Target& t, bool set, KxTagDescr* info, void* value) {
    uint32_t type = t.descr.type;
    if (set && t.element) {
        int32_t bytes = elementSize(t, 1321);
        if (!bytes) return 0;
        memcpy(t.element, value, size_t(bytes));
        return reinterpret_cast<intptr_t>(t.obj);
    }
    if (set) {
        int64_t v;
        switch (type) {
        case KxTID_INT:
        case KxTID_BOOL: v = *static_cast<int32_t*>(value); break;
        case KxTID_WORD: v = *static_cast<int16_t*>(value); break;
        case KxTID_BYTE: v = *static_cast<uint8_t*>(value); break;
        case KxTID_STRING: v = reinterpret_cast<intptr_t>(*static_cast<char**>(value)); break;
        case KxTID_FLOAT:
        case KxTID_FLOATCOLOR:
        case KxTID_FLOATCOLOR3:
        case KxTID_VECTOR:
        case KxTID_VECTOR4:
        case KxTID_AXIS:
        case KxTID_COORDSYS: v = reinterpret_cast<intptr_t>(value); break;
        default: KX_FAIL("kxroot", 1420, 0, "Not supported type %d", int32_t(type));
        }
        return setValue(t, v) ? reinterpret_cast<intptr_t>(t.obj) : 0;
    }
    if (t.element) {
        int32_t bytes = elementSize(t, 1321);
        if (!bytes) return 0;
        memcpy(value, t.element, size_t(bytes));
    } else if (!getValue(t, value)) {
        return 0;
    }
    if (info) *info = t.descr;
    return reinterpret_cast<intptr_t>(t.obj);
}

// A further part after the attribute names a channel of a colour or vector.
int64_t channelValue(const Target& t, bool set, const std::string& part, KxTagDescr* info, void* value) {
    uint32_t type = t.descr.type;
    if (type == KxTID_AXIS || type == KxTID_COORDSYS)
        KX_FAIL("kxroot", !set ? 1149 : t.element ? 1369 : 1508, 0, "Axis/coordsys not implemented yet");
    bool channelled = type == KxTID_FLOATCOLOR || type == KxTID_FLOATCOLOR3 || type == KxTID_VECTOR ||
                      type == KxTID_VECTOR4;
    if (!channelled) {
        // The part is ignored: a set changes nothing, a get delivers a scalar or a text whole.
        if (set) return reinterpret_cast<intptr_t>(t.obj);
        bool scalar = (type >= KxTID_INT && type <= KxTID_BYTE) || type == KxTID_STRING;
        if (scalar) {
            if (t.element) {
                int32_t bytes = elementSize(t, 1321);
                if (!bytes) return 0;
                memcpy(value, t.element, size_t(bytes));
            } else if (!getValue(t, value)) {
                return 0;
            }
        }
        fillInfo(info, t.descr, type);
        return reinterpret_cast<intptr_t>(t.obj);
    }
    int32_t channel = channelOf(type, part);
    if (channel < 0) return 0;
    double whole[4] = {};
    int32_t bytes = elementBytes(type);
    if (t.element) {
        if (!elementSize(t, set ? 1369 : 1149)) return 0;
        memcpy(whole, t.element, size_t(bytes));
    } else if (!getValue(t, whole)) {
        return 0;
    }
    if (!set) {
        *static_cast<double*>(value) = whole[channel];
        fillInfo(info, t.descr, KxTID_FLOAT);
        return reinterpret_cast<intptr_t>(t.obj);
    }
    whole[channel] = *static_cast<double*>(value);
    if (t.element) {
        memcpy(t.element, whole, size_t(bytes));
        return reinterpret_cast<intptr_t>(t.obj);
    }
    return setValue(t, reinterpret_cast<intptr_t>(whole)) ? reinterpret_cast<intptr_t>(t.obj) : 0;
}

// Steps before the last only read, so a failed set changes nothing.
int64_t pubAttr(void* obj, bool set, const char* path, KxTagDescr* info, void* value) {
    if (!path || !value) return 0;
    PathCursor cursor(path);
    std::string part;
    if (!cursor.next(&part) || part.empty()) return 0;
    Target t = {obj, {}, false, 0, nullptr, 0};
    if (!KxSendMsgA3(obj, KxRM_FINDTAGDESCRBYNAME, reinterpret_cast<intptr_t>(part.c_str()), 0, &t.descr))
        return 0;
    if (set && info) *info = t.descr;

    if (t.descr.flags & KxTDF_INDEXED) {
        t.indexed = true;
        t.index = t.descr.index;
        if (t.index == -1 && (!cursor.next(&part) || !number(part, &t.index))) return 0;
    }
    if (t.descr.flags & KxTDF_ARRAY) {
        int32_t element = 0;
        if (!cursor.next(&part) || !number(part, &element)) return 0;
        char* base = nullptr;
        int32_t count = 0;
        int32_t stride = 0;
        Target countAttr = {obj, {}, false, 0, nullptr, 0};
        countAttr.descr.tag = t.descr.countTag;
        Target sizeAttr = countAttr;
        sizeAttr.descr.tag = t.descr.sizeTag;
        if (!getValue(t, &base) || !getValue(countAttr, &count) || !getValue(sizeAttr, &stride)) return 0;
        if (!base || element >= count || stride <= 0) return 0;
        t.element = base + int64_t(element) * stride;
        t.stride = stride;
    }

    if (t.descr.type == KxTID_OBJECTLIST) {
        void* sub = nullptr;
        if (t.element) {
            if (t.stride < int32_t(sizeof(void*))) return 0;
            memcpy(&sub, t.element, sizeof sub);
        } else if (!getValue(t, &sub)) {
            return 0;
        }
        if (t.descr.flags & KxTDF_OBJECTLIST) {
            // The value is a list of named objects; the next part names one of them.
            auto* list = static_cast<KxList*>(sub);
            sub = nullptr;
            if (!list || !cursor.next(&part)) return 0;
            for (KxNode* n = list->head; n && n->succ && !sub; n = n->succ)
                if (n->name && part == n->name) sub = n;
            if (!sub) return 0;
        }
        if (!cursor.last)
            return KxSendMsgA3(sub, set ? KxRM_SETPUBATTR : KxRM_GETPUBATTR,
                               reinterpret_cast<intptr_t>(cursor.rest), reinterpret_cast<intptr_t>(info),
                               value);
        if (set) return reinterpret_cast<intptr_t>(obj);
        *static_cast<void**>(value) = sub;
        if (info) *info = t.descr;
        return reinterpret_cast<intptr_t>(sub);
    }

    if (!cursor.next(&part)) return wholeValue(t, set, info, value);
    return channelValue(t, set, part, info, value);
}
} // namespace

int64_t kxRootGetPubAttr(void* obj, int64_t p1, int64_t p2, KxMsgArgs args) {
    return pubAttr(obj, false, reinterpret_cast<const char*>(p1), reinterpret_cast<KxTagDescr*>(p2), args);
}

int64_t kxRootSetPubAttr(void* obj, int64_t p1, int64_t p2, KxMsgArgs args) {
    return pubAttr(obj, true, reinterpret_cast<const char*>(p1), reinterpret_cast<KxTagDescr*>(p2), args);
}

KX_API int32_t KxParseNext(char** cursor, char* out, int32_t* last) {
    if (!cursor || !*cursor || !out) return 0;
    char* s = *cursor;
    char* dot = strchr(s, '.');
    size_t n = dot ? size_t(dot - s) : strlen(s);
    memcpy(out, s, n);
    out[n] = 0;
    *cursor = dot ? dot + 1 : s + n;
    if (last) *last = dot ? 0 : 1;
    return int32_t(n);
}
