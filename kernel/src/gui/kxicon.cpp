// kxicon: a named picture as an icon handle, read from the current icon set by the registered
// loaders, else taken from the built-in icons of kxoops.
#include <atomic>
#include <cstdio>
#include <cstring>
#include <dlfcn.h>
#include <mutex>
#include <string>
#include <strings.h>
#include <type_traits>

#include "kxapprecord.h"
#include "kxguihandles.h"
#include "kxregistry/kxregistry.h"

namespace {
constexpr int32_t maxLoaders = 20;
constexpr size_t maxIconSet = 255;
constexpr int32_t slots = 3;
constexpr uint32_t buttonFace = 0x00F0F0F0; // the system's button-face colour
constexpr long resourceNotFound = 1814;
constexpr uint32_t windowParent = 41500; // passed over: set by gadgets on every child

struct IconData {
    KxIconData* data;
    int32_t width, height, depth;
    KxIconHandle* handles[slots];
    uint32_t backgrounds[slots];
    int32_t used;
    uint8_t* pixels; // from a loader, owned; 4 bytes a pixel: alpha, blue, green, red
    int32_t pixelWidth, pixelHeight;
    void* module; // whose built-in icons are searched
    const char* name;
};
static_assert(std::is_trivially_copyable_v<IconData>, "instance data is copied byte-wise");

// Built-in icons of kxoops (names without case), drawn by the window layer.
const KxIconResource builtInIcons[] = {
    {"FRAMECLOSEDICON", 0, 0, nullptr},  {"FRAMEOPENEDICON", 0, 0, nullptr},
    {"ICON_LEFTMENU", 0, 0, nullptr},    {"KxKERNEL/DEFAULT", 0, 0, nullptr},
    {"KxKERNEL/WAITCUR", 0, 0, nullptr}, {"KxKERNEL/WAITCURM", 0, 0, nullptr}};

// Built-in pictures of other modules, as the libraries gave them.
constexpr int32_t maxResourceTables = 64;
constexpr int32_t maxResourceSide = 256;
struct ResourceTable {
    void* module;
    const KxIconResource* table;
    int32_t count;
};
std::mutex resourceLock;
ResourceTable resourceTables[maxResourceTables];
int32_t resourceTableCount = 0;

KxClass* iconClass = nullptr;
char iconSet[maxIconSet + 1] = "default";
KxIconLoader loaders[maxLoaders];
int32_t loaderCount = 0;
std::atomic<int32_t> imageNumber{0};
kxreg::Key* iconSetKey = nullptr;
bool iconSetChecked = false;
std::string lastReport;

inline IconData* iconDataOf(KxClass* cl, void* obj) {
    return static_cast<IconData*>(KxInstData(cl, obj));
}

bool reportMissing() {
    return kxCurrentApp && (kxCurrentApp->flags & KxAPPF_REPORTMISSINGICONS);
}

// ---- handles ----

uint8_t blend(uint8_t s, uint8_t k, uint8_t a) {
    uint32_t t = uint32_t(k) * (255 - a) + uint32_t(s) * a + 128;
    return uint8_t(((t >> 8) + t) >> 8);
}

// Pixels at 32 bits keep their alpha; below, they are blended onto the background, and pixels that
// come out as the background colour become transparent.
KxIconHandle* makeHandle(const IconData* d, bool withBackground, uint32_t background) {
    if (!d->pixels || d->pixelWidth <= 0 || d->pixelHeight <= 0) return nullptr;
    uint64_t count = uint64_t(d->pixelWidth) * uint64_t(d->pixelHeight);
    auto* h = static_cast<KxIconHandle*>(KxAllocMem(sizeof(KxIconHandle), KxMEMF_CLEAR));
    auto* out = static_cast<uint8_t*>(KxAllocMem(count * 4, 0));
    if (!h || !out) {
        KxFreeMem(h);
        KxFreeMem(out);
        return nullptr;
    }
    uint8_t kr = background & 0xff, kg = (background >> 8) & 0xff, kb = (background >> 16) & 0xff;
    for (uint64_t i = 0; i < count; i++) {
        const uint8_t* s = d->pixels + 4 * i;
        uint8_t* t = out + 4 * i;
        if (!withBackground) {
            t[0] = s[1];
            t[1] = s[2];
            t[2] = s[3];
            t[3] = s[0];
            continue;
        }
        t[0] = blend(s[1], kb, s[0]);
        t[1] = blend(s[2], kg, s[0]);
        t[2] = blend(s[3], kr, s[0]);
        t[3] = 255;
        if (t[0] == kb && t[1] == kg && t[2] == kr) t[0] = t[1] = t[2] = t[3] = 0;
    }
    h->width = d->pixelWidth;
    h->height = d->pixelHeight;
    h->hotX = d->pixelWidth / 2;
    h->hotY = d->pixelHeight / 2;
    h->background = background;
    h->hasBackground = withBackground ? 1 : 0;
    h->pixels = out;
    return h;
}

int64_t iconDispatcher(KxClass* cl, void* obj, uint32_t method, int64_t p1, int64_t p2, KxMsgArgs args);

// A module is named by its base address; this is kxoops's own.
void* oopsModule() {
    static void* base = [] {
        Dl_info info{};
        return dladdr(reinterpret_cast<void*>(&iconDispatcher), &info) ? info.dli_fbase : nullptr;
    }();
    return base;
}

// The module's built-in picture of that name: kxoops's own, or one of the tables given to the module.
const KxIconResource* findBuiltIn(void* module, const char* name) {
    if (!module || !name) return nullptr;
    if (module == oopsModule())
        for (const KxIconResource& b : builtInIcons)
            if (strcasecmp(b.name, name) == 0) return &b;
    std::lock_guard<std::mutex> hold(resourceLock);
    for (int32_t t = 0; t < resourceTableCount; t++) {
        const ResourceTable& r = resourceTables[t];
        if (r.module != module) continue;
        for (int32_t i = 0; i < r.count; i++)
            if (r.table[i].name && strcasecmp(r.table[i].name, name) == 0) return &r.table[i];
    }
    return nullptr;
}

bool hasPicture(const KxIconResource* r) {
    return r->pixels && r->width > 0 && r->height > 0 && r->width <= maxResourceSide &&
           r->height <= maxResourceSide;
}

KxIconHandle* builtInHandle(const IconData* d, const KxIconResource* resource) {
    auto* h = static_cast<KxIconHandle*>(KxAllocMem(sizeof(KxIconHandle), KxMEMF_CLEAR));
    if (!h) return nullptr;
    h->width = d->width <= 16 ? 16 : 32;
    h->height = d->height <= 16 ? 16 : 32;
    if (hasPicture(resource)) {
        size_t bytes = size_t(resource->width) * size_t(resource->height) * 4;
        h->pixels = static_cast<uint8_t*>(KxAllocMem(bytes, 0));
        if (!h->pixels) {
            KxFreeMem(h);
            return nullptr;
        }
        memcpy(h->pixels, resource->pixels, bytes);
        h->width = resource->width;
        h->height = resource->height;
    }
    h->hotX = h->width / 2;
    h->hotY = h->height / 2;
    h->resource = resource->name;
    return h;
}

void destroyHandles(IconData* d) {
    for (int32_t i = 0; i < d->used && i < slots; i++) {
        if (d->handles[i]) {
            KxFreeMem(d->handles[i]->pixels);
            KxFreeMem(d->handles[i]);
        }
        d->handles[i] = nullptr;
    }
    d->used = 0;
}

// ---- loading ----

// "<home>/kxicon/<entry>/<name>"; an absolute entry is the folder itself.
std::string iconPath(const std::string& entry, const char* name) {
    std::string path;
    if (entry[0] == '/') {
        path = entry;
    } else {
        path = kxCurrentApp && kxCurrentApp->home && *kxCurrentApp->home ? kxCurrentApp->home : ".";
        path += "/kxicon/" + entry;
    }
    path += "/";
    path += name;
    for (char& c : path)
        if (c == '\\') c = '/';
    return path;
}

void readPixels(IconData* d) {
    const char* sets = iconSet;
    while (!d->pixels) {
        while (*sets == ' ')
            sets++;
        if (!*sets) return;
        const char* end = strchr(sets, ';');
        std::string entry = end ? std::string(sets, end) : std::string(sets);
        sets = end ? end + 1 : sets + strlen(sets);
        if (entry.empty()) continue;
        std::string path = iconPath(entry, d->name);
        for (int32_t i = 0; i < loaderCount && !d->pixels; i++) {
            int32_t w = d->width, h = d->height;
            auto* px = static_cast<uint8_t*>(loaders[i](path.c_str(), &w, &h, 0, 3, 2, 1, 0));
            if (!px) continue;
            if (w <= 0 || h <= 0) {
                KxFreeMem(px);
                continue;
            }
            d->pixels = px;
            d->pixelWidth = w;
            d->pixelHeight = h;
        }
        if (!end) return;
    }
}

void checkIconSet() {
    if (iconSetChecked || !iconSet[0]) return;
    iconSetChecked = true;
    std::string sub = std::string("kxicon\\") + iconSet;
    std::string path = kxVersionKey(kxCurrentApp, sub.c_str());
    iconSetKey = kxreg::Open(kxreg::Root::CurrentUser, path.c_str(), kxreg::Access::ReadWrite);
    if (!iconSetKey)
        iconSetKey = kxreg::Open(kxreg::Root::LocalMachine, path.c_str(), kxreg::Access::ReadWrite);
    if (!iconSetKey && reportMissing()) {
        KxErrPos("kxicon", 420);
        Kx_Error("Icon set %s not installed", iconSet);
    }
}

void load(IconData* d) {
    if (loaderCount > 0 && !d->pixels && d->name) readPixels(d);
    if (!d->pixels && reportMissing()) {
        char text[600];
        snprintf(text, sizeof text, "Cannot find icon '%s/%s'", iconSet, d->name ? d->name : "");
        if (lastReport != text) {
            lastReport = text;
            KxErrPos("kxicon", 400);
            Kx_Error("%s", text);
        }
    }
    if (d->pixels) {
        if (d->used >= slots) return;
        bool below = kxDisplayDepth() < 32;
        KxIconHandle* h = makeHandle(d, below, buttonFace);
        if (!h) return;
        d->backgrounds[d->used] = buttonFace;
        d->handles[d->used++] = h;
        return;
    }
    checkIconSet();
    if (d->handles[0]) return;
    const KxIconResource* resource = findBuiltIn(d->module, d->name);
    if (!resource && d->data && d->data->name && (!d->name || strcmp(d->data->name, d->name) != 0))
        resource = findBuiltIn(d->module, d->data->name);
    if (resource) {
        d->handles[0] = builtInHandle(d, resource);
        if (d->handles[0]) d->used = 1;
    }
    if (!d->handles[0] && reportMissing()) {
        KxErrPos("kxicon", 460);
        Kx_Error("Cannot load icon %s (error %ld)", d->name ? d->name : "", resourceNotFound);
    }
}

KxIconHandle* handleFor(IconData* d, uint32_t background) {
    if (kxDisplayDepth() >= 32) {
        if (!d->handles[0]) load(d);
        return d->handles[0];
    }
    for (int32_t i = 0; i < d->used; i++)
        if (d->handles[i] && d->backgrounds[i] == background) return d->handles[i];
    if (d->used < 2 && d->pixels) {
        KxIconHandle* h = makeHandle(d, true, background);
        if (h) {
            d->backgrounds[d->used] = background;
            d->handles[d->used++] = h;
            return h;
        }
    }
    if (d->used >= 2 && reportMissing()) {
        KxErrPos("kxicon", 520);
        Kx_Error("Trying to render icon on too many backgrounds");
    }
    return d->handles[0];
}

// ---- methods ----

int64_t iconCreate(KxClass* cl, void* obj, int64_t p1, int64_t p2, KxMsgArgs args) {
    char name[32];
    snprintf(name, sizeof name, "kximage%d", imageNumber.fetch_add(1));
    KxTagItem tags[] = {{KxRA_Name, 0, reinterpret_cast<intptr_t>(name)},
                        {KxTAG_MORE, 0, reinterpret_cast<intptr_t>(args)},
                        {KxTAG_END, 0, 0}};
    void* created = reinterpret_cast<void*>(KxInheritA3(cl, obj, KxRM_CREATE, p1, p2, tags));
    if (!created) return 0;
    IconData* d = iconDataOf(cl, created);
    auto* given = static_cast<KxTagItem*>(args);
    d->data = reinterpret_cast<KxIconData*>(given ? KxTagVal(given, KxICONA_Data, 0) : 0);
    d->name = reinterpret_cast<const char*>(given ? KxTagVal(given, KxICONA_Name, 0) : 0);
    d->width = int32_t(given ? KxTagVal(given, KxICONA_Width, 24) : 24);
    d->height = int32_t(given ? KxTagVal(given, KxICONA_Height, 24) : 24);
    d->depth = int32_t(given ? KxTagVal(given, KxICONA_Depth, 8) : 8);
    if (d->data) {
        if (!d->name) d->name = d->data->name;
        d->module = d->data->instance ? *d->data->instance : nullptr;
    } else {
        d->module = oopsModule();
    }
    load(d);
    return reinterpret_cast<intptr_t>(created);
}

int64_t iconDelete(KxClass* cl, void* obj, int64_t p1, int64_t p2, KxMsgArgs args) {
    IconData* d = iconDataOf(cl, obj);
    destroyHandles(d);
    KxFreeMem(d->pixels);
    d->pixels = nullptr;
    return KxInheritA3(cl, obj, KxRM_DELETE, p1, p2, args);
}

// The copy loads its own icon when first asked.
int64_t iconCopy(KxClass* cl, void* obj, int64_t p1, int64_t p2, KxMsgArgs args) {
    void* copy = reinterpret_cast<void*>(KxInheritA3(cl, obj, KxRM_COPY, p1, p2, args));
    if (!copy) return 0;
    IconData* d = iconDataOf(cl, copy);
    for (auto& h : d->handles)
        h = nullptr;
    d->used = 0;
    d->pixels = nullptr;
    d->pixelWidth = d->pixelHeight = 0;
    return reinterpret_cast<intptr_t>(copy);
}

int64_t iconSetClassAttr(KxClass* cl, void* obj, KxMsgArgs args) {
    int64_t result = 0;
    auto* cursor = static_cast<KxTagItem*>(args);
    while (KxTagItem* item = cursor ? KxTagNext(&cursor) : nullptr) {
        if (item->tag == KxICONCA_IconSet) {
            KxStrCpy(iconSet, item->value ? reinterpret_cast<const char*>(item->value) : "", sizeof iconSet);
            continue;
        }
        if (KxInheritTag(cl, obj, KxRM_SETCLATTR, item)) result = reinterpret_cast<intptr_t>(item);
    }
    return result;
}

// Answers one of the icon's own attributes; false for any other tag.
bool getOwn(void* obj, IconData* d, const KxTagItem* item) {
    auto* a = reinterpret_cast<void*>(item->value);
    switch (item->tag) {
    case KxICONA_Data:
        if (a) *static_cast<KxIconData**>(a) = d->data;
        return true;
    case KxICONA_Width:
        if (a) *static_cast<int32_t*>(a) = d->width;
        return true;
    case KxICONA_Height:
        if (a) *static_cast<int32_t*>(a) = d->height;
        return true;
    case KxICONA_Depth:
        if (a) *static_cast<int32_t*>(a) = d->depth;
        return true;
    case KxICONA_Name:
        if (a) *static_cast<const char**>(a) = d->name;
        return true;
    case KxRA_SysObject:
        if (!d->handles[0]) load(d);
        if (a) *static_cast<KxIconHandle**>(a) = d->handles[0];
        return true;
    case KxRA_Icon:
        if (a) *static_cast<void**>(a) = obj;
        return true;
    default: return false;
    }
}

int64_t iconSetGet(KxClass* cl, void* obj, uint32_t method, KxMsgArgs args) {
    IconData* d = iconDataOf(cl, obj);
    int64_t result = 0;
    auto* cursor = static_cast<KxTagItem*>(args);
    while (KxTagItem* item = cursor ? KxTagNext(&cursor) : nullptr) {
        int64_t v = item->value;
        if (method == KxRM_SET) {
            if (item->tag == KxICONA_Name) {
                d->name = reinterpret_cast<const char*>(v);
                destroyHandles(d);
                KxFreeMem(d->pixels);
                d->pixels = nullptr;
                continue;
            }
            if (item->tag == windowParent) continue;
        } else if (getOwn(obj, d, item)) {
            continue;
        }
        if (KxInheritTag(cl, obj, method, item)) result = reinterpret_cast<intptr_t>(item);
    }
    return result;
}

int64_t iconRegisterLoader(KxMsgArgs args) {
    auto loader = reinterpret_cast<KxIconLoader>(args);
    if (!loader || loaderCount >= maxLoaders) return 0;
    loaders[loaderCount++] = loader;
    return 1;
}

// The loaders belong to plug-ins that are unloaded after the classes: they go with the class.
int64_t iconClassFree(void* obj) {
    if (obj != iconClass) return 1;
    if (iconSetKey) kxreg::Close(iconSetKey);
    iconSetKey = nullptr;
    iconSetChecked = false;
    loaderCount = 0;
    lastReport.clear();
    KxStrCpy(iconSet, "default", sizeof iconSet);
    iconClass = nullptr;
    return 1;
}

int64_t iconDispatcher(KxClass* cl, void* obj, uint32_t method, int64_t p1, int64_t p2, KxMsgArgs args) {
    switch (method) {
    case KxRM_CREATE: return iconCreate(cl, obj, p1, p2, args);
    case KxRM_DELETE: return iconDelete(cl, obj, p1, p2, args);
    case KxRM_SETCLATTR: return iconSetClassAttr(cl, obj, args);
    case KxRM_SET: return iconSetGet(cl, obj, method, args);
    case KxRM_GET: return iconSetGet(cl, obj, method, args);
    case KxRM_COPY: return iconCopy(cl, obj, p1, p2, args);
    case KxRCM_CLASSFREE: return iconClassFree(obj);
    case KxICONCM_REGISTERLOADER: return iconRegisterLoader(args);
    case KxICONM_GETICON:
        return reinterpret_cast<intptr_t>(
            handleFor(iconDataOf(cl, obj), uint32_t(reinterpret_cast<uintptr_t>(args))));
    default: return KxInheritA3(cl, obj, method, p1, p2, args);
    }
}
} // namespace

// No window system is attached yet: every display counts as 32 bits per pixel.
int32_t kxDisplayDepth() {
    return 32;
}

KX_API int32_t KxIconAddResources(void* module, const KxIconResource* table, int32_t count) {
    if (!module || !table || count <= 0) {
        KxErrPos("kxicon", 600);
        Kx_Error("kxicon: no module or no pictures to add");
        return 0;
    }
    std::lock_guard<std::mutex> hold(resourceLock);
    for (int32_t t = 0; t < resourceTableCount; t++)
        if (resourceTables[t].module == module && resourceTables[t].table == table) {
            resourceTables[t].count = count;
            return 1;
        }
    if (resourceTableCount >= maxResourceTables) {
        KxErrPos("kxicon", 610);
        Kx_Error("kxicon: too many picture tables");
        return 0;
    }
    resourceTables[resourceTableCount++] = {module, table, count};
    return 1;
}

KX_API int32_t KxIconRemoveResources(void* module, const KxIconResource* table) {
    std::lock_guard<std::mutex> hold(resourceLock);
    for (int32_t t = 0; t < resourceTableCount; t++) {
        if (resourceTables[t].module != module || resourceTables[t].table != table) continue;
        for (int32_t u = t + 1; u < resourceTableCount; u++)
            resourceTables[u - 1] = resourceTables[u];
        resourceTableCount--;
        return 1;
    }
    return 0;
}

KX_API int32_t KxRegisterIconClass(KxApp* app) {
    if (iconClass && KxClassFind(KxCLID_ICON) == iconClass) return 1;
    if (!KxRegisterRootClass(app)) return 0;
    KxClass* cl = KxClassCreate(KxCLID_ROOT, KxCLID_ICON, iconDispatcher, int32_t(sizeof(IconData)),
                                KxRCA_Name, "kxicon", KxRCA_DisplayName, "Icon", KxRCA_Catalog, "kxoops",
                                KxRCA_Vendor, "Quendrel", KxRCA_Version, 1, KxRCA_Generation, 1, KxTAG_END);
    if (!cl) return 0;
    KxStrCpy(iconSet, "default", sizeof iconSet);
    iconClass = cl;
    return 1;
}
