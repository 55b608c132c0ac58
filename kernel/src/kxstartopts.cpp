// Start options (command line, then registry, then defaults) and the registry routines of the
// application.
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>

#include "kxapprecord.h"
#include "kxregistry/kxregistry.h"

namespace {
constexpr uint32_t startOptTextSize = 256;
char emptyWord[] = "";

inline kxreg::Key* keyOf(KxRegistryKey* key) {
    return reinterpret_cast<kxreg::Key*>(key);
}
inline KxRegistryKey* handleOf(kxreg::Key* key) {
    return reinterpret_cast<KxRegistryKey*>(key);
}

std::string classesPath(const char* subkey) {
    std::string path(subkey ? subkey : "");
    for (char& c : path)
        if (c == '/') c = '\\';
    return path;
}


// A value of exactly four bytes that is not text.
bool readWord(kxreg::Key* key, const char* name, uint32_t wanted, int32_t* value) {
    if (!key || !value) return false;
    unsigned char data[4];
    uint32_t type = 0, size = sizeof data;
    if (kxreg::Query(key, name, &type, data, &size) != kxreg::Ok || size != 4) return false;
    if (wanted != kxreg::TypeNone ? type != wanted
                                  : (type == kxreg::TypeString || type == kxreg::TypeExpandString))
        return false;
    *value = int32_t(uint32_t(data[0]) | uint32_t(data[1]) << 8 | uint32_t(data[2]) << 16 |
                     uint32_t(data[3]) << 24);
    return true;
}

bool writeWord(kxreg::Key* key, const char* name, uint32_t type, int32_t value) {
    if (!key) return false;
    auto v = uint32_t(value);
    unsigned char data[4] = {uint8_t(v), uint8_t(v >> 8), uint8_t(v >> 16), uint8_t(v >> 24)};
    return kxreg::Set(key, name, type, data, 4) == kxreg::Ok;
}

// The version key (and subkey) for reading: the user's store, else the machine-wide one.
kxreg::Key* openForReading(KxApp* app, const char* subkey) {
    std::string path = kxVersionKey(app, subkey);
    kxreg::Key* key = kxreg::Open(kxreg::Root::CurrentUser, path.c_str(), kxreg::Access::ReadOnly);
    if (!key) key = kxreg::Open(kxreg::Root::LocalMachine, path.c_str(), kxreg::Access::ReadOnly);
    return key;
}

KxRegistryKey* openRegistry(KxApp* app, int32_t base, const char* subkey, kxreg::Access access) {
    kxreg::Key* key = nullptr;
    switch (base) {
    case KxREG_LOCALMACHINE:
        key = kxreg::Open(kxreg::Root::LocalMachine, kxVersionKey(app, subkey).c_str(), access);
        break;
    case KxREG_CURRENTUSER: {
        std::string path = kxVersionKey(app, subkey);
        key = kxreg::Open(kxreg::Root::CurrentUser, path.c_str(), access);
        if (!key) key = kxreg::Open(kxreg::Root::LocalMachine, path.c_str(), access);
        break;
    }
    case KxREG_CLASSESROOT:
        key = kxreg::Open(kxreg::Root::ClassesRoot, classesPath(subkey).c_str(), access);
        break;
    default: KX_FAIL("kxrgstry", 71, nullptr, "Illegal registrydabase");
    }
    return handleOf(key);
}

// The number at the start of a word, as atoi reads it, kept within 32 bits.
int32_t wordToInt(const char* word) {
    long v = strtol(word, nullptr, 10);
    if (v > INT_MAX) return INT_MAX;
    if (v < INT_MIN) return INT_MIN;
    return int32_t(v);
}

// Removes n words at index i; the freed slots at the end receive empty words.
void removeWords(KxApp* app, int32_t i, int32_t n) {
    for (int32_t k = i; k + n < app->argc; k++)
        app->argv[k] = app->argv[k + n];
    for (int32_t k = app->argc - n; k < app->argc; k++)
        app->argv[k] = emptyWord;
    app->argc -= n;
}

int32_t findWord(KxApp* app, const char* option) {
    if (!app->argv || !option) return -1;
    for (int32_t i = 1; i < app->argc; i++)
        if (app->argv[i] && strcmp(app->argv[i], option) == 0) return i;
    return -1;
}

void storeText(void* values, int32_t offset, const char* text) {
    memcpy(static_cast<char*>(values) + offset, &text, sizeof text);
}

void storeInt(void* values, int32_t offset, int32_t v) {
    memcpy(static_cast<char*>(values) + offset, &v, sizeof v);
}

KxStartOptionString* newStringNode(KxApp* app) {
    auto* node = static_cast<KxStartOptionString*>(KxAllocMem(sizeof(KxStartOptionString), KxMEMF_CLEAR));
    if (node) KxAddTail(static_cast<KxList*>(app->startOptionStrings), node);
    return node;
}
} // namespace

// ---- start options ----

void kxParseStartOptions(KxApp* app, const KxStartOption* table, int32_t count, void* values) {
    if (!app || !table || !values || count <= 0) return;
    kxreg::Key* key = nullptr;
    for (int32_t e = 0; e < count; e++) {
        const KxStartOption& opt = table[e];
        if (opt.offset < 0) {
            KxErrPos("kxrgstry", 200);
            Kx_Error("Start option %s has no field", opt.option ? opt.option : "?");
            continue;
        }
        bool text = opt.type == KxSTARTOPT_TEXT;
        int32_t at = findWord(app, opt.option);
        if (at > 0 && (opt.kind == KxSTARTOPT_FLAG || opt.kind == 1)) {
            if (opt.kind == 1)
                storeText(values, opt.offset, app->argv[at] + strlen(app->argv[at]));
            else if (text)
                storeText(values, opt.offset, reinterpret_cast<const char*>(opt.flagValue));
            else
                storeInt(values, opt.offset, int32_t(opt.flagValue));
            removeWords(app, at, 1);
            continue;
        }
        if (at > 0 && opt.kind == KxSTARTOPT_VALUE && at + 1 < app->argc) {
            const char* word = app->argv[at + 1];
            if (text)
                storeText(values, opt.offset, word);
            else
                storeInt(values, opt.offset, wordToInt(word));
            removeWords(app, at, 2);
            continue;
        }
        // Not on the command line: the registry, else the default.
        if (key) kxreg::Close(key);
        key = openForReading(app, opt.subkey);
        if (text) {
            KxStartOptionString* node = newStringNode(app);
            if (!node) continue;
            if (!kxRegReadText(key, opt.valueName, node->text) && opt.def)
                KxStrCpy(node->text, reinterpret_cast<const char*>(opt.def), sizeof node->text);
            storeText(values, opt.offset, node->text);
        } else {
            int32_t v = 0;
            storeInt(values, opt.offset,
                     readWord(key, opt.valueName, kxreg::TypeNone, &v) ? v : int32_t(opt.def));
        }
    }
    if (key) kxreg::Close(key);
}

void kxFreeStartOptionStrings(KxApp* app) {
    auto* list = static_cast<KxList*>(app->startOptionStrings);
    if (!list) return;
    while (void* node = KxRemHead(list))
        KxFreeMem(node);
    KxFreeMem(list);
    app->startOptionStrings = nullptr;
}

void kxReadHomeFolders(KxApp* app) {
    // Kept for the process: the record points into them.
    static char home[startOptTextSize + 1];
    static char netHome[startOptTextSize + 1];
    std::string path = kxVersionKey(app, "App Paths");
    kxreg::Key* key = kxreg::Open(kxreg::Root::CurrentUser, path.c_str(), kxreg::Access::ReadWrite);
    if (!key) key = kxreg::Open(kxreg::Root::LocalMachine, path.c_str(), kxreg::Access::ReadWrite);
    if (!key) return;
    if (kxRegReadText(key, "Home", home)) app->home = home;
    if (kxRegReadText(key, "NetHome", netHome)) app->netHome = netHome;
    kxreg::Close(key);
}

// ---- registry routines ----

KX_API KxRegistryKey* KxAppCreateRegistry(KxApp* app, int32_t base, const char* subkey) {
    kxreg::Key* key = nullptr;
    switch (base) {
    case KxREG_LOCALMACHINE:
        key = kxreg::Create(kxreg::Root::LocalMachine, kxVersionKey(app, subkey).c_str());
        break;
    case KxREG_CURRENTUSER: {
        std::string path = kxVersionKey(app, subkey);
        key = kxreg::Create(kxreg::Root::CurrentUser, path.c_str());
        if (!key) key = kxreg::Open(kxreg::Root::LocalMachine, path.c_str(), kxreg::Access::ReadWrite);
        break;
    }
    case KxREG_CLASSESROOT: key = kxreg::Create(kxreg::Root::ClassesRoot, classesPath(subkey).c_str()); break;
    default: KX_FAIL("kxrgstry", 119, nullptr, "Illegal registrydabase");
    }
    return handleOf(key);
}

KX_API KxRegistryKey* KxAppOpenRegistry(KxApp* app, int32_t base, const char* subkey) {
    return openRegistry(app, base, subkey, kxreg::Access::ReadWrite);
}

KX_API KxRegistryKey* KxAppOpenRegistryReadOnly(KxApp* app, int32_t base, const char* subkey) {
    return openRegistry(app, base, subkey, kxreg::Access::ReadOnly);
}

KX_API int32_t KxAppCloseRegistry(KxApp* app, KxRegistryKey* key) {
    return kxreg::Close(keyOf(key));
}

KX_API int32_t KxAppReadRegistry(KxApp* app, KxRegistryKey* key, const char* name, char* buffer) {
    return kxRegReadText(keyOf(key), name, buffer) ? 1 : 0;
}

KX_API int32_t KxAppReadRegistryInt(KxApp* app, KxRegistryKey* key, const char* name, int32_t* value) {
    return readWord(keyOf(key), name, kxreg::TypeNone, value) ? 1 : 0;
}

KX_API int32_t KxAppWriteRegistryInt(KxApp* app, KxRegistryKey* key, const char* name, int32_t value) {
    return writeWord(keyOf(key), name, kxreg::TypeDword, value) ? 1 : 0;
}

KX_API int32_t KxAppReadRegistryLong(KxApp* app, KxRegistryKey* key, const char* name, int32_t* value) {
    return readWord(keyOf(key), name, kxreg::TypeQword, value) ? 1 : 0;
}

// A 32-bit payload under the 64-bit type: the form KxAppReadRegistryLong accepts.
KX_API int32_t KxAppWriteRegistryLong(KxApp* app, KxRegistryKey* key, const char* name, int32_t value) {
    return writeWord(keyOf(key), name, kxreg::TypeQword, value) ? 1 : 0;
}

KX_API int32_t KxAppReadRegistryFloat(KxApp* app, KxRegistryKey* key, const char* name, double* value) {
    char text[startOptTextSize];
    if (!value || !kxRegReadText(keyOf(key), name, text)) return 0;
    *value = kxAtof(text);
    return 1;
}

KX_API int32_t KxAppWriteRegistryString(KxApp* app, KxRegistryKey* key, const char* name, const char* text) {
    if (!key || !text) return 0;
    return kxreg::Set(keyOf(key), name, kxreg::TypeString, text, uint32_t(strlen(text) + 1)) == kxreg::Ok ? 1
                                                                                                          : 0;
}

// 0 also when the value could not be stored.
KX_API int32_t KxAppWriteStartOptInt(KxApp* app, const char* subkey, const char* name, int32_t value) {
    KxRegistryKey* key = KxAppCreateRegistry(app, KxREG_CURRENTUSER, subkey);
    if (!key) return 0;
    int32_t ok = KxAppWriteRegistryInt(app, key, name, value);
    KxAppCloseRegistry(app, key);
    return ok;
}

KX_API int32_t KxAppWriteStartOptString(KxApp* app, const char* subkey, const char* name, const char* text) {
    KxRegistryKey* key = KxAppCreateRegistry(app, KxREG_CURRENTUSER, subkey);
    if (!key) return 0;
    int32_t ok = KxAppWriteRegistryString(app, key, name, text ? text : "");
    KxAppCloseRegistry(app, key);
    return ok;
}

KX_API void KxAppSetMachineRegistryFolder(KxApp* app, const char* folder) {
    kxreg::SetMachineFolder(folder);
}

// Reads a text value of at most 256 bytes into buffer, always terminated; buffer is
// left as it was when there is none.
bool kxRegReadText(kxreg::Key* key, const char* name, char* buffer) {
    if (!key || !buffer) return false;
    char data[256];
    uint32_t type = 0, size = 256;
    if (kxreg::Query(key, name, &type, data, &size) != kxreg::Ok) return false;
    if (type != kxreg::TypeString && type != kxreg::TypeExpandString) return false;
    if (size == 0 || data[size - 1] != 0) {
        // Stored without its terminating zero: terminate it when there is room.
        if (size >= 256) return false;
        data[size] = 0;
    }
    memcpy(buffer, data, strlen(data) + 1);
    return true;
}
