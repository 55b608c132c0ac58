// Writes the seed corpora of the fuzz targets with the project's own writers (chunk files, object
// records, socket frames, compression, the registry store), plus the small inputs of mended faults.
// Usage: kxfuzz_corpus <source root>   (files are replaced; commit what changed)
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <sys/socket.h>
#include <unistd.h>
#include <vector>

#include "kx/kxfile.h"
#include "kx/kxiff.h"
#include "kx/kxoops.h"
#include "kx/kxsys.h"
#include "kxregistry/kxregistry.h"

namespace {
namespace fs = std::filesystem;

std::string corpusRoot;
std::string scratch;
int corpusFiles = 0;

void put(const std::string& folder, const std::string& name, const std::string& bytes) {
    fs::create_directories(folder);
    std::ofstream out(folder + "/" + name, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), std::streamsize(bytes.size()));
    corpusFiles++;
}

void putKernel(const std::string& target, const std::string& name, const std::string& bytes) {
    put(corpusRoot + "/kernel/fuzz/corpus/" + target, name, bytes);
}

std::string slurp(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

uint32_t chunkId(const char (&s)[5]) {
    return uint32_t(uint8_t(s[0])) | uint32_t(uint8_t(s[1])) << 8 | uint32_t(uint8_t(s[2])) << 16 |
           uint32_t(uint8_t(s[3])) << 24;
}

KxMsgArgs word(int64_t v) {
    return reinterpret_cast<KxMsgArgs>(static_cast<intptr_t>(v));
}

// ---- chunk files: the fuzz target reads a chunk by the low bits of its first character ----

void writeChunkFile(const std::string& path, const char (&top)[5], int large) {
    uint32_t topId = chunkId(top);
    void* f = KxObjectCreate(KxCLID_IFF, KxFIA_FileName, path.c_str(), KxFIA_Mode, "wb", KxIFFA_ChunkID, &topId,
                             KxIFFA_SubID, "KxD4", KxIFFA_Native, 0, KxIFFA_Large, large, KxTAG_END);
    KxSendMsgA3(f, KxIFFM_BEGINWRITE, 0, 0, word(chunkId("@NST"))); // nested
    KxSendMsgA3(f, KxIFFM_BEGINWRITE, 0, 0, word(chunkId("ANAM"))); // file name and size records
    KxSendMsgA3(f, KxFM_WRITEFILENAME, 0, 0, const_cast<char*>("textures/wood.png"));
    KxSendMsgA3(f, KxFM_WRITESIZE, 0, 0, word(1234));
    KxSendMsgA3(f, KxIFFM_ENDWRITE, 0, 0, nullptr);
    KxSendMsgA3(f, KxIFFM_BEGINWRITE, 0, 0, word(chunkId("CVAL"))); // typed values
    double d = 2.5;
    KxSendMsgA3(f, KxFM_WRITELONG, 0, 0, word(-7));
    KxSendMsgA3(f, KxFM_WRITEFLOAT, 0, 0, &d);
    KxSendMsgA3(f, KxIFFM_ENDWRITE, 0, 0, nullptr);
    KxSendMsgA3(f, KxIFFM_ENDWRITE, 0, 0, nullptr);
    KxSendMsgA3(f, KxIFFM_BEGINWRITE, 0, 0, word(chunkId("BOBJ"))); // an object record
    void* obj = KxObjectCreate(KxCLID_ROOT, KxRA_Name, "Box", KxTAG_END);
    KxSendMsg(obj, KxRM_WRITE, KxRA_FileObject, f, KxTAG_END);
    KxObjectDelete(obj);
    KxSendMsgA3(f, KxIFFM_ENDWRITE, 0, 0, nullptr);
    KxSendMsgA3(f, KxIFFM_BEGINWRITE, 0, 0, word(chunkId("DSKP"))); // skipped
    KxSendMsgA3(f, KxFM_WRITESIZE, 0, 0, word(0x100000000ll));
    KxSendMsgA3(f, KxIFFM_ENDWRITE, 0, 0, nullptr);
    KxObjectDelete(f);
}

void chunkFiles() {
    std::string path = scratch + "/chunks.kxd";
    writeChunkFile(path, "FORM", 0);
    putKernel("iff", "form-nested", slurp(path));
    writeChunkFile(path, "KxD8", 1);
    putKernel("iff", "kxd8-nested", slurp(path));
    // A size record of width 5 (neither 4 nor 8) inside a name chunk: damage, not a size.
    uint32_t topId = chunkId("FORM");
    void* f = KxObjectCreate(KxCLID_IFF, KxFIA_FileName, path.c_str(), KxFIA_Mode, "wb", KxIFFA_ChunkID, &topId,
                             KxIFFA_SubID, "KxD4", KxIFFA_Native, 0, KxIFFA_Large, 0, KxTAG_END);
    KxSendMsgA3(f, KxIFFM_BEGINWRITE, 0, 0, word(chunkId("ANAM")));
    KxSendMsgA3(f, KxFM_WRITEFILENAME, 0, 0, const_cast<char*>("a"));
    KxSendMsgA3(f, KxFM_WRITEBYTE, 0, 0, word(5));
    KxSendMsgA3(f, KxFM_WRITELONGLONG, 0, 0, word(9));
    KxSendMsgA3(f, KxIFFM_ENDWRITE, 0, 0, nullptr);
    KxObjectDelete(f);
    putKernel("iff", "size-width-5", slurp(path));
}

// ---- object records: a class like the fuzz target's (a counted label) ----

constexpr uint32_t recordClass = 9170;

int64_t recordDispatcher(KxClass* cl, void* obj, uint32_t method, int64_t p1, int64_t p2, KxMsgArgs args) {
    if (method != KxRM_WRITE) return KxInheritA3(cl, obj, method, p1, p2, args);
    if (!KxInheritA3(cl, obj, method, p1, p2, args)) return 0;
    void* file = reinterpret_cast<void*>(KxTagVal(static_cast<KxTagItem*>(args), KxRA_FileObject, 0));
    return KxSendMsgA3(file, KxFM_WRITELONG, 0, 0, word(5)) &&
           KxSendMsg(file, KxFM_WRITE, KxFIA_Buffer, "label", KxFIA_Size, 5, KxTAG_END);
}

std::string record(uint32_t clid, const char* name) {
    std::string path = scratch + "/object.rec";
    void* f = KxObjectCreate(KxCLID_FILE, KxFIA_FileName, path.c_str(), KxFIA_Mode, "wb", KxTAG_END);
    void* obj = KxObjectCreate(clid, KxRA_Name, name, KxTAG_END);
    KxSendMsg(obj, KxRM_WRITE, KxRA_FileObject, f, KxTAG_END);
    KxObjectDelete(obj);
    KxObjectDelete(f);
    return slurp(path);
}

void objectRecords() {
    KxClassCreate(KxCLID_ROOT, recordClass, recordDispatcher, 0, KxRCA_Name, "kxrecfuzz", KxRCA_Version, 2,
                  KxTAG_END);
    putKernel("objrecord", "root-box", record(KxCLID_ROOT, "Box"));
    putKernel("objrecord", "root-unnamed", record(KxCLID_ROOT, nullptr));
    putKernel("objrecord", "class-with-data", record(recordClass, "Labelled"));
    putKernel("objrecord", "file-object", record(KxCLID_FILE, "f"));
    // Cut inside the name: must not load.
    putKernel("objrecord", "name-cut-by-end", std::string(10, '\0') + "ro");
}

// ---- socket frames: what a socket object sends ----

std::string frames(const std::vector<std::string>& flushes) {
    int sv[2];
    if (socketpair(AF_UNIX, SOCK_STREAM, 0, sv) != 0) return "";
    void* w = KxObjectCreate(KxCLID_FILE, KxFIA_OpenPort, int64_t(sv[0]), KxFIA_Mode, "c", KxTAG_END);
    for (const std::string& s : flushes) {
        KxSendMsg(w, KxFM_WRITE, KxFIA_Buffer, s.data(), KxFIA_Size, int32_t(s.size()), KxTAG_END);
        KxSendMsgA3(w, KxFM_FLUSH, 0, 0, nullptr);
    }
    KxObjectDelete(w); // closes sv[0]
    std::string out;
    char buf[4096];
    ssize_t n;
    while ((n = read(sv[1], buf, sizeof buf)) > 0)
        out.append(buf, size_t(n));
    close(sv[1]);
    return out;
}

std::string pattern(size_t n) {
    std::string s(n, 0);
    for (size_t i = 0; i < n; i++)
        s[i] = char('a' + i % 23);
    return s;
}

void socketFrames() {
    putKernel("framed", "raw-frame", frames({"hello, peer"}));
    putKernel("framed", "compressed-frame", frames({pattern(1000)}));
    putKernel("framed", "several-frames", frames({"abcd", pattern(300), std::string(200, '\0'), "ef"}));
    std::string raw = std::string(5, '\0') + "0123456789abcdef"; // length 0: raw data follows
    putKernel("framed", "raw-data", raw);
    // A compressed frame with a stray byte after its stream: damaged.
    std::string zip(2048, '\0');
    int32_t size = int32_t(zip.size());
    std::string text = pattern(1000);
    KxCompress(zip.data(), &size, text.data(), uint32_t(text.size()));
    uint32_t n = uint32_t(size) + 1;
    std::string head = {char(n >> 24), char(n >> 16), char(n >> 8), char(n), 1};
    putKernel("framed", "compressed-with-trailing-byte", head + zip.substr(0, size_t(size)) + "x");
}

// ---- compression ----

void compressed() {
    for (size_t n : {size_t(128), size_t(1000), size_t(20000)}) {
        std::string text = pattern(n);
        std::string zip(n + 64, '\0');
        int32_t size = int32_t(zip.size());
        if (KxCompress(zip.data(), &size, text.data(), uint32_t(n)) == 1)
            putKernel("compress", "pattern-" + std::to_string(n), zip.substr(0, size_t(size)));
    }
    // The empty stream, then the same with a stray byte after it.
    std::string empty = {0x78, char(0x9c), 0x03, 0x00, 0x00, 0x00, 0x00, 0x01};
    putKernel("compress", "empty-stream", empty);
    putKernel("compress", "trailing-byte", empty + "!");
}

// ---- transfers: whole HTTP answers ----

void httpAnswers() {
    putKernel("transfer", "ok", "HTTP/1.1 200 OK\r\nContent-Length: 5\r\nConnection: close\r\n\r\nhello");
    putKernel("transfer", "chunked",
              "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n5\r\nhello\r\n6\r\n world\r\n0\r\n\r\n");
    putKernel("transfer", "until-close", "HTTP/1.0 200 OK\r\n\r\nall of it");
    putKernel("transfer", "not-found", "HTTP/1.1 404 Not Found\r\nContent-Length: 8\r\n\r\nnot here");
    putKernel("transfer", "redirect-loop", "HTTP/1.1 302 Found\r\nLocation: /file\r\nContent-Length: 0\r\n\r\n");
    // A redirect without a place to go: its body is not a download.
    putKernel("transfer", "moved-without-place", "HTTP/1.1 301 Moved\r\nContent-Length: 5\r\n\r\nmoved");
    putKernel("transfer", "cut", "HTTP/1.1 200 OK\r\nContent-Length: 1000\r\n\r\nshort");
}

// ---- registry store files, written by the store ----

void registryFiles() {
    std::string config = scratch + "/config";
    setenv("XDG_CONFIG_HOME", config.c_str(), 1);
    kxreg::Key* key = kxreg::Create(kxreg::Root::CurrentUser, "Software\\Quendrel\\Quendrel3D_64_V9\\09.01\\App Paths");
    kxreg::Set(key, "Home", kxreg::TypeString, "/opt/quendrel", 14);
    kxreg::Set(key, "Count", kxreg::TypeDword, "\x2a\0\0\0", 4);
    kxreg::Set(key, "Odd \"name\"]", kxreg::TypeString, "line\nbreak\\\x01", 13);
    kxreg::Set(key, "Raw", 11, "\x01\x02\x03\x04\x05\x06\x07\x08", 8);
    kxreg::Close(key);
    key = kxreg::Create(kxreg::Root::CurrentUser, "Software\\Odd]%Key\\Sub");
    kxreg::Set(key, "", kxreg::TypeBinary, "", 0);
    kxreg::Close(key);
    std::string folder = corpusRoot + "/platform/registry/fuzz/corpus";
    put(folder, "written-by-store", slurp(kxreg::StoreFile(kxreg::Root::CurrentUser)));
    put(folder, "escaped-zero-key", "KXREG 1\n[a]\n\"v\"=sz:\"short\"\n[a%00b]\n\"v\"=sz:\"long\"\n");
    put(folder, "unreadable-lines",
        "KXREG 1\n\"orphan\"=dword:00000001\n[A]\n\"good\"=dword:0000000a\n\"bad hex\"=hex(3):0g\n[B\n\"x\"=sz:\"y\"\n");
}

// ---- texts: catalogs, command lines, attribute paths ----

void texts() {
    putKernel("locale", "catalog",
              "; comment\n[other]\nSame=elsewhere\n[kxfuzz]\r\nNotEnoughMemory = Kann %du Bytes nicht belegen\r\n"
              "lines=first\\nsecond\nSame=Same text\nOK=Gut\\\\\n");
    putKernel("locale", "long-text", "[kxfuzz]\nA=" + std::string(1500, 'x') + "\n");
    putKernel("locale", "duplicates", "[kxfuzz]\nOK=one\nok=two\n[kxfuzz]\nLines=three\n");
    const std::vector<std::vector<std::string>> lines = {{"-file", "scene.kxd", "-debug", "rest"},
                                                         {"-port", "10", "-port", "11"},
                                                         {"-file"},
                                                         {"-icon", "-file", "x"},
                                                         {"a", "-debug", "-debug"}};
    for (size_t i = 0; i < lines.size(); i++) {
        std::string joined;
        for (size_t w = 0; w < lines[i].size(); w++)
            joined += (w ? std::string(1, '\0') : std::string()) + lines[i][w];
        putKernel("startopts", "words-" + std::to_string(i), joined);
    }
    const char* paths[] = {"Count",      "Pos.y",           "Colour.a",    "Values.2", "Cell.3",
                           "Kids.right.Pos.x", "Child.Label", "Name",     "Count.x",  "Values.3"};
    for (const char* p : paths)
        putKernel("attrpath", std::string("path-") + p, p);
}
} // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        fprintf(stderr, "usage: %s <source root>\n", argv[0]);
        return 2;
    }
    corpusRoot = argv[1];
    char pattern[] = "/tmp/kxcorpusXXXXXX";
    scratch = mkdtemp(pattern);
    setenv("HOME", scratch.c_str(), 1);
    if (KxRegisterIFFClass(nullptr) != 1) return 1;
    chunkFiles();
    objectRecords();
    socketFrames();
    compressed();
    httpAnswers();
    registryFiles();
    texts();
    std::error_code ec;
    fs::remove_all(scratch, ec);
    printf("%d corpus files written\n", corpusFiles);
    return 0;
}
