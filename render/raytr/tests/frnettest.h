// Shared parts of the render network tests: an application with the stream classes, streams over files
// and socket pairs, and a builder of hand-made wire bytes.
#pragma once

#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "kx/kxapp.h"
#include "kx/kxfile.h"
#include "kx/kxiff.h"
#include "kx/kxoops.h"
#include "kx/kxshade.h"
#include "kxfrnet.h"
#include "kxtest.h"

// Wire bytes written by hand: little-endian unless big is set.
struct Wire {
    std::string b;
    bool big = false;
    Wire& raw(const void* p, size_t n, bool ordered = true) {
        auto* c = static_cast<const char*>(p);
        std::string piece(c, n);
        if (ordered && big) piece.assign(piece.rbegin(), piece.rend());
        b += piece;
        return *this;
    }
    Wire& L(int32_t v) { return raw(&v, 4); }
    Wire& W(int16_t v) { return raw(&v, 2); }
    Wire& B(uint8_t v) { return raw(&v, 1); }
    Wire& Q(uint64_t v) { return raw(&v, 8); }
    Wire& F(double v) { return raw(&v, 8); }
    Wire& T(const std::string& s) { return raw(s.data(), s.size(), false); }
    // string: long length, bytes without a terminator
    Wire& S(const std::string& s) { return L(int32_t(s.size())).T(s); }
    // counted text: long length with the zero, bytes and the zero
    Wire& C(const std::string& s) { return L(int32_t(s.size() + 1)).T(s).B(0); }
    // file name: word length with the zero, bytes and the zero
    Wire& N(const std::string& s) { return W(int16_t(s.size() + 1)).T(s).B(0); }
};

// Keeps every block a read allocates until the end of the test, as a server's pool does.
struct FrnArena {
    std::vector<void*> blocks;
    KxAllocator alloc{};
    FrnArena() {
        alloc.alloc = [](void* user, uint64_t size, int32_t, KxAllocator*) -> void* {
            void* p = calloc(1, size ? size : 1);
            if (p) static_cast<FrnArena*>(user)->blocks.push_back(p);
            return p;
        };
        alloc.userData = this;
    }
    ~FrnArena() {
        for (void* p : blocks)
            free(p);
    }
    FrnArena(const FrnArena&) = delete;
    FrnArena& operator=(const FrnArena&) = delete;
};

class FrnetTest : public testing::Test {
  protected:
    void SetUp() override {
        app_ = KxAppCreate(nullptr, nullptr, KxAPPTAG_ErrorDialog, 0, KxTAG_END);
        ASSERT_NE(app_, nullptr);
        KxAppSetErrorHandler(app_, keepReport, &reports_);
        ASSERT_EQ(KxRegisterIFFClass(app_), 1);
        ASSERT_EQ(KxRegisterFrBaseObjectClass(app_), 1);
        static std::atomic<int> counter{0};
        path_ = testing::TempDir() + "frnet-" + std::to_string(getpid()) + "-" + std::to_string(counter++);
    }
    void TearDown() override {
        for (void* s : streams_)
            KxObjectDelete(s);
        std::remove(path_.c_str());
        KxAppSetErrorHandler(app_, nullptr, nullptr);
        KxAppDelete(app_);
    }
    static void keepReport(const char*, int32_t, const char* text, void* data) {
        static_cast<std::vector<std::string>*>(data)->push_back(text);
    }
    bool reported(const std::string& part) const {
        for (const auto& r : reports_)
            if (r.find(part) != std::string::npos) return true;
        return false;
    }
    // A stream writing to the test's file; bytes() closes it and answers what it wrote.
    void* writer(bool bigEndian = false) {
        void* s = KxObjectCreate(KxCLID_IFF, KxFIA_FileName, path_.c_str(), KxFIA_Mode, "wb", KxIFFA_Native,
                                 bigEndian ? 0 : 1, KxTAG_END);
        EXPECT_NE(s, nullptr);
        return s;
    }
    std::string bytes(void* s) {
        KxObjectDelete(s);
        std::ifstream in(path_, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }
    // A stream reading the given bytes; deleted at the end of the test.
    void* reader(const std::string& data, bool bigEndian = false) {
        {
            std::ofstream out(path_, std::ios::binary | std::ios::trunc);
            out.write(data.data(), std::streamsize(data.size()));
        }
        void* s = KxObjectCreate(KxCLID_IFF, KxFIA_FileName, path_.c_str(), KxFIA_Mode, "rb", KxIFFA_Native,
                                 bigEndian ? 0 : 1, KxTAG_END);
        EXPECT_NE(s, nullptr);
        if (s) streams_.push_back(s);
        return s;
    }
    // Two connected socket streams (client end first); deleted at the end of the test.
    bool socketPair(void** a, void** b) {
        int fds[2];
        if (socketpair(AF_UNIX, SOCK_STREAM, 0, fds) != 0) return false;
        *a = KxObjectCreate(KxCLID_IFF, KxFIA_Mode, "c", KxFIA_OpenPort, fds[0], KxIFFA_Native, 1, KxTAG_END);
        *b = KxObjectCreate(KxCLID_IFF, KxFIA_Mode, "c", KxFIA_OpenPort, fds[1], KxIFFA_Native, 1, KxTAG_END);
        if (*a) streams_.push_back(*a);
        if (*b) streams_.push_back(*b);
        return *a && *b;
    }

    KxApp* app_ = nullptr;
    std::vector<std::string> reports_;
    std::vector<void*> streams_;
    std::string path_;
};
