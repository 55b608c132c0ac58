// Class settings kept in the registry: read when a class is created, written when the application
// ends. Values pass in and out of the class only through its class attributes.
#include <cfloat>
#include <charconv>
#include <cstring>
#include <string>

#include "kxapprecord.h"
#include "kxregistry/kxregistry.h"

namespace {
constexpr uint32_t settingsTextSize = 256;
constexpr int32_t unsetInt = 1234567890;

// "\kxroot\...\name" from the root down.
std::string classPath(KxClass* cl) {
    std::string path;
    for (KxClass* c = cl; c; c = c->super)
        path = std::string("\\") + (c->hdr.name ? c->hdr.name : "") + path;
    return path;
}

const char* skipBlanks(const char* p) {
    while (*p == ' ' || *p == '\t' || *p == '\n' || *p == '\r' || *p == '\f' || *p == '\v')
        p++;
    return p;
}

// One number at p; p moves past it.
bool scanOne(const char*& p, double* out) {
    p = skipBlanks(p);
    if (*p == '+') p++;
    auto [end, ec] = std::from_chars(p, p + strlen(p), *out, std::chars_format::general);
    if (ec != std::errc() || end == p) return false;
    p = end;
    return true;
}

std::string formatDoubles(const double* v, int count, int precision) {
    std::string text;
    for (int i = 0; i < count; i++) {
        char buf[64];
        auto [end, ec] = std::to_chars(buf, buf + sizeof buf, v[i], std::chars_format::general, precision);
        if (ec != std::errc()) return "";
        if (i) text += ' ';
        text.append(buf, end);
    }
    return text;
}


bool readInt(kxreg::Key* key, const char* name, int32_t* out) {
    unsigned char data[4];
    uint32_t type = 0, size = sizeof data;
    if (kxreg::Query(key, name, &type, data, &size) != kxreg::Ok || size != 4) return false;
    if (type == kxreg::TypeString || type == kxreg::TypeExpandString) return false;
    *out = int32_t(uint32_t(data[0]) | uint32_t(data[1]) << 8 | uint32_t(data[2]) << 16 |
                   uint32_t(data[3]) << 24);
    return true;
}

// Stores the value unless the store already holds exactly it (each write replaces the store's file).
void store(kxreg::Key* key, const char* name, uint32_t type, const void* data, uint32_t size) {
    char old[settingsTextSize];
    uint32_t oldType = 0, oldSize = sizeof old;
    if (kxreg::Query(key, name, &oldType, old, &oldSize) == kxreg::Ok && oldType == type && oldSize == size &&
        memcmp(old, data, size) == 0)
        return;
    kxreg::Set(key, name, type, data, size);
}

void storeText(kxreg::Key* key, const char* name, const std::string& text) {
    store(key, name, kxreg::TypeString, text.c_str(), uint32_t(text.size() + 1));
}

int64_t setClassAttr(KxClass* cl, uint32_t tag, int64_t value) {
    KxTagItem one[] = {{tag, 0, value}, {KxTAG_END, 0, 0}};
    return KxSendMsgA3(cl, KxRM_SETCLATTR, 0, 0, one);
}

bool getClassAttr(KxClass* cl, uint32_t tag, void* address) {
    KxTagItem one[] = {{tag, 0, reinterpret_cast<intptr_t>(address)}, {KxTAG_END, 0, 0}};
    return KxSendMsgA3(cl, KxRM_GETCLATTR, 0, 0, one) == 0;
}

int vectorCount(uint32_t type) {
    return type == KxTID_FLOATCOLOR ? 4 : 3;
}

void readSetting(KxClass* cl, kxreg::Key* key, const KxClassSetting& s) {
    char text[settingsTextSize];
    switch (s.type) {
    case KxTID_INT:
    case KxTID_BOOL: {
        int32_t v;
        if (readInt(key, s.name, &v)) setClassAttr(cl, s.tag, v);
        return;
    }
    case KxTID_FLOAT: {
        if (!kxRegReadText(key, s.name, text)) return;
        double v = kxAtof(text);
        setClassAttr(cl, s.tag, reinterpret_cast<intptr_t>(&v));
        return;
    }
    case KxTID_FLOATCOLOR:
    case KxTID_FLOATCOLOR3:
    case KxTID_VECTOR: {
        double v[4];
        // An empty or incomplete text keeps the class's own value.
        if (!kxRegReadText(key, s.name, text) || !kxScanDoubles(text, v, vectorCount(s.type))) return;
        setClassAttr(cl, s.tag, reinterpret_cast<intptr_t>(v));
        return;
    }
    case KxTID_STRING:
        if (kxRegReadText(key, s.name, text)) setClassAttr(cl, s.tag, reinterpret_cast<intptr_t>(text));
        return;
    default: KxErrPos("kxoops", 274); Kx_Error("Type not supported");
    }
}

void writeSetting(KxClass* cl, kxreg::Key* key, const KxClassSetting& s) {
    switch (s.type) {
    case KxTID_INT:
    case KxTID_BOOL: {
        int32_t v = unsetInt;
        if (!getClassAttr(cl, s.tag, &v)) return;
        auto u = uint32_t(v);
        unsigned char data[4] = {uint8_t(u), uint8_t(u >> 8), uint8_t(u >> 16), uint8_t(u >> 24)};
        store(key, s.name, kxreg::TypeDword, data, 4);
        return;
    }
    case KxTID_FLOAT: {
        double v = DBL_MAX;
        if (getClassAttr(cl, s.tag, &v)) storeText(key, s.name, formatDoubles(&v, 1, 10));
        return;
    }
    case KxTID_FLOATCOLOR:
    case KxTID_FLOATCOLOR3:
    case KxTID_VECTOR: {
        double v[4] = {DBL_MAX, DBL_MAX, DBL_MAX, DBL_MAX};
        if (getClassAttr(cl, s.tag, v)) storeText(key, s.name, formatDoubles(v, vectorCount(s.type), 6));
        return;
    }
    case KxTID_STRING: {
        const char* v = nullptr;
        if (getClassAttr(cl, s.tag, &v) && v) storeText(key, s.name, v);
        return;
    }
    default: KxErrPos("kxoops2", 157); Kx_Error("Type not supported");
    }
}
} // namespace

double kxAtof(const char* text) {
    double v = 0;
    const char* p = text ? text : "";
    return scanOne(p, &v) ? v : 0.0;
}

bool kxScanDoubles(const char* text, double* out, int count) {
    const char* p = text ? text : "";
    for (int i = 0; i < count; i++)
        if (!scanOne(p, &out[i])) return false;
    return true;
}

KX_API int32_t KxClassRead(KxClass* cl) {
    if (!cl) return 0;
    if (!cl->settings || !cl->hdr.name) return 1;
    std::string path = kxVersionKey(kxCurrentApp, classPath(cl).c_str());
    kxreg::Key* key = kxreg::Open(kxreg::Root::CurrentUser, path.c_str(), kxreg::Access::ReadWrite);
    if (!key) key = kxreg::Open(kxreg::Root::LocalMachine, path.c_str(), kxreg::Access::ReadWrite);
    if (!key) return 0;
    for (const KxClassSetting* s = cl->settings; s->name; s++)
        readSetting(cl, key, *s);
    kxreg::Close(key);
    return 0;
}

KX_API int32_t KxClassWrite(KxClass* cl) {
    if (!cl) return 0;
    if (!cl->settings || !cl->hdr.name) return 1;
    std::string path = kxVersionKey(kxCurrentApp, classPath(cl).c_str());
    kxreg::Key* key = kxreg::Create(kxreg::Root::CurrentUser, path.c_str());
    if (!key) key = kxreg::Open(kxreg::Root::LocalMachine, path.c_str(), kxreg::Access::ReadWrite);
    if (!key) return 0;
    for (const KxClassSetting* s = cl->settings; s->name; s++)
        writeSetting(cl, key, *s);
    kxreg::Close(key);
    return 0;
}
