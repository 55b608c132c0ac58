// A render server on a loopback port, as the render daemon runs it: a thread accepts on 127.0.0.1, reads
// each connection's greeting and job, answers status 0 and runs a server object with a real frame engine on
// connections that bring a job or its renders; the other kinds get their status only.
#pragma once

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "kx/kxfile.h"
#include "kx/kxfrnetids.h"
#include "kx/kxfrserv.h"
#include "kx/kxiff.h"
#include "kx/kxoops.h"
#include "kxfrnet.h"

class FrempLoopServer {
  public:
    // Listens on an ephemeral loopback port; false when no socket or server object could be made. A
    // server that hangs up answers each job's status, then closes the connection without serving it.
    bool start(bool hangUp = false) {
        hangUp_ = hangUp;
        server_ = KxObjectCreate(KxCLID_FRSERVER, KxTAG_END);
        if (!server_) return false;
        listenFd_ = socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t n = sizeof a;
        if (listenFd_ < 0 || bind(listenFd_, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 ||
            listen(listenFd_, 8) != 0 || getsockname(listenFd_, reinterpret_cast<sockaddr*>(&a), &n) != 0)
            return false;
        port_ = ntohs(a.sin_port);
        acceptor_ = std::thread([this] { acceptLoop(); });
        return true;
    }
    // "127.0.0.1:port", the server list entry of this server.
    std::string name() const { return "127.0.0.1:" + std::to_string(port_); }
    // Runs and their answers, in order (under the lock: read after stop()).
    const std::vector<int64_t>& runs() const { return runs_; }
    const std::vector<int32_t>& kinds() const { return kinds_; }
    // No more connections; waits for the open ones to end (their clients closed them).
    void stop() {
        if (listenFd_ >= 0) shutdown(listenFd_, SHUT_RDWR);
        if (acceptor_.joinable()) acceptor_.join();
        if (listenFd_ >= 0) close(listenFd_);
        listenFd_ = -1;
        if (server_) KxObjectDelete(server_);
        server_ = nullptr;
    }
    ~FrempLoopServer() { stop(); }

  private:
    void acceptLoop() {
        std::vector<std::thread> served;
        for (;;) {
            int fd = accept(listenFd_, nullptr, nullptr);
            if (fd < 0) break;
            served.emplace_back([this, fd] { serve(fd); });
        }
        for (auto& t : served)
            t.join();
    }
    void serve(int fd) {
        // The daemon's socket options: no delay for small frames, large buffers for rows.
        int one = 1, bytes = 0x7e8000;
        setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
        setsockopt(fd, SOL_SOCKET, SO_SNDBUF, &bytes, sizeof bytes);
        setsockopt(fd, SOL_SOCKET, SO_RCVBUF, &bytes, sizeof bytes);
        void* conn = KxObjectCreate(KxCLID_IFF, KxFIA_Mode, "c", KxFIA_OpenPort, int64_t(fd), KxIFFA_Native,
                                    1, KxFIA_TimeOut, 60, KxTAG_END);
        if (!conn) {
            close(fd);
            return;
        }
        // The daemon's reference: the rows' socket image holds the connection only while it sends.
        KxSendMsgA3(conn, KxRM_REF, 0, 0, nullptr);
        KxFrnGreeting g{};
        int32_t frame = 0, job = 0;
        if (KxFrnReadGreeting(conn, &g) && KxFrnReadJob(conn, &frame, &job) && KxFrnWriteStatus(conn, 0)) {
            std::lock_guard<std::mutex> hold(lock_);
            kinds_.push_back(g.kind);
            if (!hangUp_ && (g.kind == KxFRNET_KINDJOB || g.kind == KxFRNET_KINDRENDER)) {
                KxSetAttrs(server_, KxFRSERVA_Socket, conn, KxTAG_END);
                runs_.push_back(KxSendMsgA3(server_, KxFRSERVM_RUN, 0, 0, nullptr));
                KxSetAttrs(server_, KxFRSERVA_Socket, nullptr, KxTAG_END);
            }
        }
        KxSendMsgA3(conn, KxRM_UNREF, 0, 0, nullptr);
    }
    void* server_ = nullptr;
    int listenFd_ = -1;
    int port_ = 0;
    bool hangUp_ = false;
    std::thread acceptor_;
    std::mutex lock_;
    std::vector<int64_t> runs_;
    std::vector<int32_t> kinds_;
};
