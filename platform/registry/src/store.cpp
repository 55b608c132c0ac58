// The settings store: one text file per root, read again whenever another writer replaced it, and
// written as a whole to a new file that is renamed over the old one.
//
// File form (one key per section, values below it):
//   KXREG 1
//   [Software\Quendrel\Quendrel3D_64_V9\09.01\App Paths]
//   "Home"=sz:"/opt/quendrel"
//   "Count"=dword:0000002a
//   "Raw"=hex(11):2a,00,00,00
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "kxregistry/kxregistry.h"

namespace kxreg {

namespace {
constexpr const char* fileHeader = "KXREG 1";
constexpr uint64_t maxFileSize = 64ull << 20;
constexpr uint32_t maxValueSize = 16u << 20;

// ---- records ----

struct Value {
    std::string name;
    uint32_t type;
    std::string bytes;
};

struct KeyRec {
    std::string path; // as first created
    std::vector<Value> values;
    // Lines that could not be read, written back as they were so a rewrite loses nothing: under this key,
    // and (top key only) before the first key and in sections whose key line was refused.
    std::vector<std::string> unread;
    std::vector<std::string> leading;
    std::vector<std::string> refused;
};

// Keys by their path in lower case; "" is the top, always present.
typedef std::map<std::string, KeyRec> KeyMap;

struct Stamp {
    bool exists = false;
    dev_t dev = 0;
    ino_t ino = 0;
    off_t size = 0;
    int64_t mtimeNs = 0;
    bool operator==(const Stamp&) const = default;
};

struct Store {
    std::mutex lock;
    std::string file;
    KeyMap keys;
    Stamp stamp;
    bool loaded = false;
    bool unreadable = false; // the file exists but cannot be read: never overwrite it
    bool privateFile = true; // written for the owner only
    std::vector<std::string> problems; // what the last reading passed over
};

} // namespace

struct Key {
    Store* store;
    std::string path; // lower case, normalised
    Access access;
};

namespace {

// ---- names ----

std::string lower(const std::string& s) {
    std::string out(s);
    for (char& c : out)
        if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
    return out;
}

bool sameName(const std::string& a, const char* b) {
    size_t n = strlen(b);
    if (a.size() != n) return false;
    for (size_t i = 0; i < n; i++) {
        char x = a[i], y = b[i];
        if (x >= 'A' && x <= 'Z') x = char(x - 'A' + 'a');
        if (y >= 'A' && y <= 'Z') y = char(y - 'A' + 'a');
        if (x != y) return false;
    }
    return true;
}

// Drops empty parts: "\a\\b\" is "a\b".
std::string normalise(const char* path) {
    std::string out;
    std::string part;
    for (const char* p = path ? path : "";; p++) {
        if (*p == '\\' || *p == 0) {
            if (!part.empty()) {
                if (!out.empty()) out += '\\';
                out += part;
                part.clear();
            }
            if (*p == 0) break;
        } else {
            part += *p;
        }
    }
    return out;
}

// ---- folders ----

std::mutex settingLock;
std::string machineSetting;

bool absolute(const char* s) {
    return s && s[0] == '/';
}

std::string userFolder() {
    const char* xdg = getenv("XDG_CONFIG_HOME");
    if (absolute(xdg)) return std::string(xdg) + "/Quendrel";
    const char* home = getenv("HOME");
    if (home && *home) return std::string(home) + "/.config/Quendrel";
    return "";
}

std::string machineFolder() {
    {
        std::lock_guard<std::mutex> hold(settingLock);
        if (!machineSetting.empty()) return machineSetting;
    }
    const char* env = getenv("KX_MACHINE_REGISTRY");
    if (env && *env) return env;
    const char* dirs = getenv("XDG_CONFIG_DIRS");
    std::string first;
    if (dirs) first = std::string(dirs).substr(0, std::string(dirs).find(':'));
    if (!absolute(first.c_str())) first = "/etc/xdg";
    return first + "/Quendrel";
}

// ---- escapes ----

const char hexDigits[] = "0123456789abcdef";

int hexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// Quoted text: \\ \" and \xHH for control characters.
std::string quote(const std::string& s) {
    std::string out = "\"";
    for (unsigned char c : s) {
        if (c == '\\' || c == '"') {
            out += '\\';
            out += char(c);
        } else if (c < 0x20 || c == 0x7f) {
            out += "\\x";
            out += hexDigits[c >> 4];
            out += hexDigits[c & 15];
        } else {
            out += char(c);
        }
    }
    return out + "\"";
}

// Reads a quoted text at *p; false when it is malformed.
bool unquote(const char*& p, const char* end, std::string* out) {
    if (p >= end || *p != '"') return false;
    p++;
    out->clear();
    while (p < end && *p != '"') {
        if (*p != '\\') {
            *out += *p++;
            continue;
        }
        if (++p >= end) return false;
        if (*p == '\\' || *p == '"') {
            *out += *p++;
        } else if (*p == 'x' && end - p >= 3 && hexValue(p[1]) >= 0 && hexValue(p[2]) >= 0) {
            *out += char(hexValue(p[1]) * 16 + hexValue(p[2]));
            p += 3;
        } else {
            return false;
        }
    }
    if (p >= end) return false;
    p++;
    return true;
}

// Key lines keep "\" as the separator: only control characters, "]" and "%" are written as %HH.
std::string escapeKey(const std::string& s) {
    std::string out;
    for (unsigned char c : s) {
        if (c < 0x20 || c == 0x7f || c == ']' || c == '%') {
            out += '%';
            out += hexDigits[c >> 4];
            out += hexDigits[c & 15];
        } else {
            out += char(c);
        }
    }
    return out;
}

bool unescapeKey(const std::string& s, std::string* out) {
    out->clear();
    for (size_t i = 0; i < s.size(); i++) {
        if (s[i] == 0) return false;
        if (s[i] != '%') {
            *out += s[i];
            continue;
        }
        if (i + 2 >= s.size() || hexValue(s[i + 1]) < 0 || hexValue(s[i + 2]) < 0) return false;
        int c = hexValue(s[i + 1]) * 16 + hexValue(s[i + 2]);
        if (c == 0) return false; // names end at a zero: "a%00b" would read as another key, "a"
        *out += char(c);
        i += 2;
    }
    return true;
}

// ---- file form ----

void addKey(KeyMap& keys, const std::string& path) {
    std::string norm = normalise(path.c_str());
    // Every key above it exists too.
    size_t pos = 0;
    for (;;) {
        size_t next = norm.find('\\', pos);
        std::string prefix = next == std::string::npos ? norm : norm.substr(0, next);
        std::string low = lower(prefix);
        if (!keys.count(low)) keys[low] = KeyRec{prefix, {}, {}, {}, {}};
        if (next == std::string::npos) break;
        pos = next + 1;
    }
}

Value* findValue(KeyRec& key, const char* name) {
    for (Value& v : key.values)
        if (sameName(v.name, name)) return &v;
    return nullptr;
}

bool parseValue(const char* p, const char* end, Value* v) {
    if (!unquote(p, end, &v->name) || p >= end || *p++ != '=') return false;
    // Names end at a zero: a name holding one would be read as a shorter one.
    if (v->name.find('\0') != std::string::npos) return false;
    std::string rest(p, end);
    if (rest.compare(0, 3, "sz:") == 0) {
        const char* q = p + 3;
        std::string text;
        if (!unquote(q, end, &text) || q != end) return false;
        v->type = TypeString;
        v->bytes = text;
        v->bytes += '\0';
        return true;
    }
    if (rest.compare(0, 6, "dword:") == 0) {
        if (rest.size() != 14) return false;
        uint32_t n = 0;
        for (size_t i = 6; i < 14; i++) {
            int h = hexValue(rest[i]);
            if (h < 0) return false;
            n = n * 16 + uint32_t(h);
        }
        v->type = TypeDword;
        v->bytes.assign(4, '\0');
        for (int i = 0; i < 4; i++)
            v->bytes[i] = char((n >> (8 * i)) & 0xff);
        return true;
    }
    if (rest.compare(0, 4, "hex(") == 0) {
        size_t close = rest.find("):", 4);
        if (close == std::string::npos || close == 4 || close > 14) return false;
        uint64_t type = 0;
        for (size_t i = 4; i < close; i++) {
            if (rest[i] < '0' || rest[i] > '9') return false;
            type = type * 10 + uint64_t(rest[i] - '0');
        }
        if (type > 0xffffffffull) return false;
        v->type = uint32_t(type);
        v->bytes.clear();
        size_t i = close + 2;
        while (i < rest.size()) {
            if (i + 2 > rest.size() || hexValue(rest[i]) < 0 || hexValue(rest[i + 1]) < 0) return false;
            v->bytes += char(hexValue(rest[i]) * 16 + hexValue(rest[i + 1]));
            i += 2;
            if (i < rest.size() && rest[i++] != ',') return false;
            if (i == rest.size() && rest[i - 1] == ',') return false;
        }
        return true;
    }
    return false;
}

// Lines that cannot be read are passed over and kept as they are; the keys and values around them are
// read. problems receives a line for each entry passed over.
void parse(const std::string& text, KeyMap* keys, std::vector<std::string>* problems = nullptr) {
    keys->clear();
    (*keys)[""] = KeyRec{"", {}, {}, {}, {}};
    KeyRec* current = nullptr;
    bool inRefused = false; // the lines of a section whose key line was refused
    size_t pos = 0;
    size_t lineNumber = 0;
    bool first = true;
    auto problem = [&](const char* what) {
        if (problems) problems->push_back("line " + std::to_string(lineNumber) + ": " + what);
    };
    while (pos < text.size()) {
        size_t nl = text.find('\n', pos);
        size_t end = nl == std::string::npos ? text.size() : nl;
        std::string line = text.substr(pos, end - pos);
        const std::string raw = line; // kept lines are written back exactly as they were
        pos = end + 1;
        lineNumber++;
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (first) {
            first = false;
            if (line == fileHeader) continue;
        }
        if (line.empty()) continue;
        KeyRec& top = (*keys)[""];
        if (line[0] == '[') {
            current = nullptr;
            inRefused = false;
            std::string path;
            if (line.back() != ']' || !unescapeKey(line.substr(1, line.size() - 2), &path)) {
                problem("key refused");
                top.refused.push_back(raw);
                inRefused = true;
                continue;
            }
            addKey(*keys, path);
            current = &(*keys)[lower(normalise(path.c_str()))];
            continue;
        }
        Value v;
        bool comment = line[0] == '#';
        if (!comment && current && parseValue(line.data(), line.data() + line.size(), &v)) {
            if (Value* old = findValue(*current, v.name.c_str()))
                *old = v;
            else
                current->values.push_back(v);
            continue;
        }
        if (!comment && !inRefused) problem(current ? "value refused" : "value outside a key");
        if (inRefused)
            top.refused.push_back(raw);
        else if (current)
            current->unread.push_back(raw);
        else
            top.leading.push_back(raw);
    }
}

bool plainText(const Value& v) {
    if (v.type != TypeString || v.bytes.empty() || v.bytes.back() != 0) return false;
    return v.bytes.find('\0') == v.bytes.size() - 1;
}

std::string format(const KeyMap& keys) {
    std::string out = std::string(fileHeader) + "\n";
    const KeyRec& top = keys.at("");
    for (const std::string& line : top.leading)
        out += line + "\n";
    for (auto& [low, key] : keys) {
        if (low.empty() && key.values.empty() && key.unread.empty()) continue;
        out += "\n[" + escapeKey(key.path) + "]\n";
        for (const Value& v : key.values) {
            out += quote(v.name) + "=";
            if (plainText(v)) {
                out += "sz:" + quote(v.bytes.substr(0, v.bytes.size() - 1));
            } else if (v.type == TypeDword && v.bytes.size() == 4) {
                uint32_t n = 0;
                for (int i = 3; i >= 0; i--)
                    n = (n << 8) | uint8_t(v.bytes[i]);
                char buf[16];
                snprintf(buf, sizeof buf, "%08x", n);
                out += std::string("dword:") + buf;
            } else {
                out += "hex(" + std::to_string(v.type) + "):";
                for (size_t i = 0; i < v.bytes.size(); i++) {
                    if (i) out += ',';
                    out += hexDigits[uint8_t(v.bytes[i]) >> 4];
                    out += hexDigits[uint8_t(v.bytes[i]) & 15];
                }
            }
            out += "\n";
        }
        for (const std::string& line : key.unread)
            out += line + "\n";
    }
    if (!top.refused.empty()) out += "\n";
    for (const std::string& line : top.refused)
        out += line + "\n";
    return out;
}

// ---- files ----

bool statFile(const std::string& file, Stamp* s) {
    struct stat st;
    *s = Stamp{};
    if (stat(file.c_str(), &st) != 0) return errno == ENOENT;
    s->exists = true;
    s->dev = st.st_dev;
    s->ino = st.st_ino;
    s->size = st.st_size;
    s->mtimeNs = int64_t(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
    return true;
}

bool readAll(const std::string& file, std::string* out) {
    int fd = open(file.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return false;
    out->clear();
    char buf[65536];
    for (;;) {
        ssize_t n = read(fd, buf, sizeof buf);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0 || out->size() + uint64_t(n) > maxFileSize) {
            close(fd);
            return false;
        }
        if (n == 0) break;
        out->append(buf, size_t(n));
    }
    close(fd);
    return true;
}

bool makeFolders(const std::string& folder) {
    std::string path;
    size_t pos = 0;
    while (pos <= folder.size()) {
        size_t next = folder.find('/', pos);
        if (next == std::string::npos) next = folder.size();
        path = folder.substr(0, next);
        if (!path.empty() && mkdir(path.c_str(), 0755) != 0 && errno != EEXIST) return false;
        pos = next + 1;
    }
    struct stat st;
    return stat(folder.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

bool writeAll(int fd, const std::string& data) {
    size_t done = 0;
    while (done < data.size()) {
        ssize_t n = write(fd, data.data() + done, data.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        done += size_t(n);
    }
    return true;
}

// Writes a new file beside the store and renames it over the store.
bool save(Store* s, const KeyMap& keys) {
    size_t slash = s->file.rfind('/');
    std::string folder = slash == std::string::npos ? "." : s->file.substr(0, slash);
    if (!makeFolders(folder)) return false;
    static std::atomic<uint64_t> counter{0};
    std::string temp =
        s->file + ".new" + std::to_string(getpid()) + "-" + std::to_string(counter.fetch_add(1));
    int fd = open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, s->privateFile ? 0600 : 0644);
    if (fd < 0) return false;
    bool ok = writeAll(fd, format(keys)) && fsync(fd) == 0;
    ok = close(fd) == 0 && ok;
    if (ok) ok = rename(temp.c_str(), s->file.c_str()) == 0;
    if (!ok) {
        unlink(temp.c_str());
        return false;
    }
    int dir = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dir >= 0) {
        fsync(dir);
        close(dir);
    }
    return true;
}

// Reads the file again when another writer replaced it since it was read last.
void refresh(Store* s) {
    Stamp now;
    bool known = statFile(s->file, &now);
    if (s->loaded && known && now == s->stamp) return;
    s->unreadable = false;
    s->problems.clear();
    std::string text;
    if (!known) {
        s->unreadable = true;
        parse("", &s->keys);
    } else if (!now.exists) {
        parse("", &s->keys);
    } else if (readAll(s->file, &text)) {
        parse(text, &s->keys, &s->problems);
    } else {
        s->unreadable = true;
        parse("", &s->keys);
    }
    s->stamp = now;
    s->loaded = !s->unreadable;
}

// Serialises the writers of several processes; the lock goes with the descriptor.
class FileLock {
  public:
    explicit FileLock(const std::string& file) {
        size_t slash = file.rfind('/');
        if (slash != std::string::npos) makeFolders(file.substr(0, slash));
        fd_ = open((file + ".lock").c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
        if (fd_ >= 0)
            while (flock(fd_, LOCK_EX) != 0 && errno == EINTR) {
            }
    }
    ~FileLock() {
        if (fd_ >= 0) close(fd_);
    }
    FileLock(const FileLock&) = delete;
    FileLock& operator=(const FileLock&) = delete;

  private:
    int fd_ = -1;
};

// Stores live as long as the process: keys may be closed while it ends.
std::mutex storesLock;
std::map<std::string, Store*>& stores() {
    static auto* all = new std::map<std::string, Store*>;
    return *all;
}

Store* storeFor(Root root) {
    std::string file = StoreFile(root);
    if (file.empty()) return nullptr;
    std::lock_guard<std::mutex> hold(storesLock);
    Store*& s = stores()[file];
    if (!s) {
        s = new Store;
        s->file = file;
        s->privateFile = root != Root::LocalMachine;
    }
    return s;
}

void setError(int* error, int code) {
    if (error) *error = code;
}

// Runs change on a copy of the keys and keeps it only when the new file was written.
template <class F> int modify(Store* s, F change) {
    std::lock_guard<std::mutex> hold(s->lock);
    FileLock fileLock(s->file);
    refresh(s);
    if (s->unreadable) return WriteFailed;
    KeyMap keys = s->keys;
    int result = change(keys);
    if (result != Ok) return result;
    if (!save(s, keys)) {
        s->loaded = false; // read the file again next time
        return WriteFailed;
    }
    s->keys.swap(keys);
    statFile(s->file, &s->stamp);
    return Ok;
}

} // namespace

// ---- interface ----

std::string StoreFile(Root root) {
    std::string folder = root == Root::LocalMachine ? machineFolder() : userFolder();
    if (folder.empty()) return "";
    switch (root) {
    case Root::LocalMachine: return folder + "/machine.kxreg";
    case Root::CurrentUser: return folder + "/user.kxreg";
    case Root::ClassesRoot: return folder + "/classes.kxreg";
    }
    return "";
}

void SetMachineFolder(const char* folder) {
    std::lock_guard<std::mutex> hold(settingLock);
    machineSetting = folder ? folder : "";
}

Key* Open(Root root, const char* path, Access access, int* error) {
    Store* s = storeFor(root);
    if (!s) {
        setError(error, NoStore);
        return nullptr;
    }
    std::string low = lower(normalise(path));
    {
        std::lock_guard<std::mutex> hold(s->lock);
        refresh(s);
        if (!s->keys.count(low)) {
            setError(error, NotFound);
            return nullptr;
        }
    }
    setError(error, Ok);
    return new Key{s, low, access};
}

Key* Create(Root root, const char* path, int* error) {
    Store* s = storeFor(root);
    if (!s) {
        setError(error, NoStore);
        return nullptr;
    }
    std::string norm = normalise(path);
    std::string low = lower(norm);
    bool present;
    {
        std::lock_guard<std::mutex> hold(s->lock);
        refresh(s);
        present = s->keys.count(low) != 0;
    }
    if (!present) {
        int r = modify(s, [&](KeyMap& keys) {
            addKey(keys, norm);
            return Ok;
        });
        if (r != Ok) {
            setError(error, r);
            return nullptr;
        }
    }
    setError(error, Ok);
    return new Key{s, low, Access::ReadWrite};
}

int Close(Key* key) {
    if (!key) return BadArgument;
    delete key;
    return Ok;
}

int Query(Key* key, const char* name, uint32_t* type, void* data, uint32_t* size) {
    if (!key) return BadArgument;
    std::lock_guard<std::mutex> hold(key->store->lock);
    refresh(key->store);
    auto it = key->store->keys.find(key->path);
    if (it == key->store->keys.end()) return KeyDeleted;
    Value* v = findValue(it->second, name ? name : "");
    if (!v) return NotFound;
    if (type) *type = v->type;
    uint32_t capacity = size ? *size : 0;
    uint32_t length = uint32_t(v->bytes.size());
    if (size) *size = length;
    if (!data) return Ok;
    if (length > capacity) return MoreData;
    memcpy(data, v->bytes.data(), length);
    return Ok;
}

int Set(Key* key, const char* name, uint32_t type, const void* data, uint32_t size) {
    if (!key || (size && !data) || size > maxValueSize) return BadArgument;
    if (key->access != Access::ReadWrite) return AccessDenied;
    std::string bytes(static_cast<const char*>(data ? data : ""), size);
    std::string valueName = name ? name : "";
    return modify(key->store, [&](KeyMap& keys) {
        auto it = keys.find(key->path);
        if (it == keys.end()) return KeyDeleted;
        if (Value* v = findValue(it->second, valueName.c_str())) {
            v->type = type;
            v->bytes = bytes;
        } else {
            it->second.values.push_back(Value{valueName, type, bytes});
        }
        return Ok;
    });
}

int DeleteValue(Key* key, const char* name) {
    if (!key) return BadArgument;
    if (key->access != Access::ReadWrite) return AccessDenied;
    std::string valueName = name ? name : "";
    return modify(key->store, [&](KeyMap& keys) {
        auto it = keys.find(key->path);
        if (it == keys.end()) return KeyDeleted;
        auto& values = it->second.values;
        for (auto v = values.begin(); v != values.end(); ++v) {
            if (sameName(v->name, valueName.c_str())) {
                values.erase(v);
                return Ok;
            }
        }
        return NotFound;
    });
}

int DeleteKey(Root root, const char* path) {
    Store* s = storeFor(root);
    if (!s) return NoStore;
    std::string low = lower(normalise(path));
    return modify(s, [&](KeyMap& keys) {
        if (!keys.count(low)) return NotFound;
        for (auto it = keys.begin(); it != keys.end();) {
            bool below =
                low.empty() || it->first == low || it->first.compare(0, low.size() + 1, low + "\\") == 0;
            if (below && !it->first.empty())
                it = keys.erase(it);
            else
                ++it;
        }
        if (low.empty()) keys[""].values.clear();
        return Ok;
    });
}

std::vector<std::string> ValueNames(Key* key) {
    std::vector<std::string> names;
    if (!key) return names;
    std::lock_guard<std::mutex> hold(key->store->lock);
    refresh(key->store);
    auto it = key->store->keys.find(key->path);
    if (it != key->store->keys.end())
        for (const Value& v : it->second.values)
            names.push_back(v.name);
    return names;
}

std::vector<std::string> Problems(Root root) {
    Store* s = storeFor(root);
    if (!s) return {};
    std::lock_guard<std::mutex> hold(s->lock);
    refresh(s);
    return s->problems;
}

std::vector<std::string> SubkeyNames(Key* key) {
    std::vector<std::string> names;
    if (!key) return names;
    std::lock_guard<std::mutex> hold(key->store->lock);
    refresh(key->store);
    std::string prefix = key->path.empty() ? "" : key->path + "\\";
    for (auto it = key->store->keys.lower_bound(prefix); it != key->store->keys.end(); ++it) {
        if (it->first.compare(0, prefix.size(), prefix) != 0) break;
        if (it->first.size() == prefix.size()) continue;
        if (it->first.find('\\', prefix.size()) != std::string::npos) continue;
        const std::string& full = it->second.path;
        size_t slash = full.rfind('\\');
        names.push_back(slash == std::string::npos ? full : full.substr(slash + 1));
    }
    return names;
}

} // namespace kxreg
