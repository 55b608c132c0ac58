// kxtransf: downloads the resource at a URL into a local file with libcurl's easy interface, with
// progress reports to a progress object and a text for each libcurl result code.
#include <cstdio>
#include <cstring>
#include <curl/curl.h>
#include <strings.h>
#include <mutex>
#include <string>

#include "kx/kxtransfer.h"
#include "kx/kxoops.h"
#include "kxplatform/kxpbase.h"

namespace {
// Messages of the progress protocol (any object answering them can be the progress object).
constexpr uint32_t progressUpdate = 247000; // args current value -> non-zero asks to stop
constexpr uint32_t progressStart = 247001;  // args maximum
constexpr uint32_t progressEnd = 247002;

constexpr const char* userAgent = "Quendrel3D/9.1 (support@quendrel.example)";
constexpr size_t transferTextSize = 256;
constexpr long maxRedirects = 8;

struct KxTransferData {
    char text[transferTextSize];
    void* progress; // referenced while held
};

// Where received data goes, and how much of it was written.
struct Sink {
    FILE* file;
    int64_t count;
};

KxClass* transferClass = nullptr;
// libcurl is initialised and cleaned up around each download, so downloads run one at a time.
std::mutex downloadLock;

const struct {
    int32_t code;
    const char* text;
} curlTexts[] = {
    {1, "The URL you passed to libcurl used a protocol that this libcurl does not support."},
    {2, "Very early initialization code failed."},
    {3, "The URL was not properly formatted."},
    {4, "A requested feature, protocol or option was not found built-in in this libcurl."},
    {5, "Couldn't resolve proxy. The given proxy host could not be resolved."},
    {6, "Couldn't resolve host. The given remote host was not resolved."},
    {7, "Failed to connect() to host or proxy."},
    {8, "The server sent data libcurl could not parse."},
    {9, "We were denied access to the resource given in the URL."},
    {10, "While waiting for the server to connect back in an active FTP session, an error was sent over the "
         "control connection."},
    {11, "After having sent the FTP password to the server, an unexpected reply came back."},
    {12, "During an active FTP session, the time-out expired while waiting for the server to connect."},
    {13,
     "libcurl failed to get a sensible result back from the server as a response to a PASV or EPSV command."},
    {14, "FTP servers return a 227-line as a response to a PASV command. libcurl could not parse that line."},
    {15, "An internal failure to look up the host used for the new connection."},
    {16, "A problem was detected in the HTTP2 framing layer."},
    {17, "Received an error when trying to set the transfer mode to binary or ASCII."},
    {18, "A file transfer was shorter or larger than expected."},
    {19, "This was either a weird reply to a 'RETR' command or a zero byte transfer complete."},
    {21,
     "When sending custom QUOTE commands to the remote server, one of the commands returned an error code "
     "that was 400 or higher."},
    {22, "The HTTP server returned an error code that was 400 or higher."},
    {23,
     "An error occurred when writing received data to a local file, or an error was returned to libcurl from "
     "a write callback."},
    {25, "Failed starting the upload."},
    {26, "There was a problem reading a local file or an error returned by the read callback."},
    {27, "A memory allocation request failed."},
    {28, "Operation timeout.The specified time - out period was reached according to the conditions."},
    {30, "The FTP PORT command returned error."},
    {31, "The FTP REST command returned error."},
    {33, "The server does not support or accept range requests."},
    {34, "This is an odd error that mainly occurs due to internal confusion."},
    {35, "A problem occurred somewhere in the SSL/TLS handshake."},
    {36, "The download could not be resumed because the specified offset was out of the file boundary."},
    {37, "A file given with FILE:// could not be opened."},
    {38, "LDAP cannot bind. LDAP bind operation failed."},
    {39, "LDAP search failed."},
    {41, "Function not found. A required zlib function was not found."},
    {42, "Aborted by callback"},
    {43, "A function was called with a bad parameter."},
    {45, "Interface error. A specified outgoing interface could not be used."},
    {47, "Too many redirects. When following redirects, libcurl hit the maximum amount."},
    {48, "An option passed to libcurl is not recognized/known."},
    {49, "An option string was illegally formatted."},
    {52,
     "Nothing was returned from the server, and under the circumstances, getting nothing is considered an "
     "error."},
    {53, "The specified crypto engine was not found."},
    {54, "Failed setting the selected SSL crypto engine as default."},
    {55, "Failed sending network data."},
    {56, "Failure with receiving network data."},
    {58, "Problem with the local client certificate."},
    {59, "Couldn't use specified cipher."},
    {60, "The remote server's SSL certificate or SSH md5 fingerprint was deemed not OK. "},
    {61, "Unrecognized transfer encoding."},
    {62, "Invalid LDAP URL."},
    {63, "Maximum file size exceeded."},
    {64, "Requested FTP SSL level failed."},
    {65, "When doing a send operation curl had to rewind the data to retransmit, but the rewinding operation "
         "failed."},
    {66, "Initiating the SSL Engine failed."},
    {67, "The remote server denied curl to login."},
    {68, "File not found on TFTP server."},
    {69, "Permission problem on TFTP server."},
    {70, "Out of disk space on the server."},
    {71, "Illegal TFTP operation."},
    {72, "Unknown TFTP transfer ID."},
    {73, "File already exists and will not be overwritten."},
    {74, "This error should never be returned by a properly functioning TFTP server."},
    {75, "Character conversion failed."},
    {76, "Caller must register conversion callbacks."},
    {77, "Problem with reading the SSL CA cert (path? access rights?)."},
    {78, "The resource referenced in the URL does not exist."},
    {79, "An unspecified error occurred during the SSH session."},
    {80, "Failed to shut down the SSL connection."},
    {81, "Socket is not ready for send/recv; wait till it's ready and try again."},
    {82, "Failed to load CRL file."},
    {83, "Issuer check failed."},
    {84,
     "The FTP server does not understand the PRET command at all or does not support the given argument."},
    {85, "Mismatch of RTSP CSeq numbers."},
    {86, "Mismatch of RTSP Session Identifiers."},
    {87, "Unable to parse FTP file list (during FTP wildcard downloading)."},
    {88, "Chunk callback reported error."},
    {90, "Failed to match the pinned key specified with CURLOPT_PINNEDPUBLICKEY."},
    {91, "Status returned failure when asked with CURLOPT_SSL_VERIFYSTATUS."},
    {92, "Stream error in the HTTP/2 framing layer."},
};

KxTransferData* transferDataOf(KxClass* cl, void* obj) {
    return static_cast<KxTransferData*>(KxInstData(cl, obj));
}


size_t writeReceived(char* data, size_t size, size_t count, void* user) {
    auto* sink = static_cast<Sink*>(user);
    size_t written = fwrite(data, 1, size * count, sink->file);
    sink->count += int64_t(written);
    return written;
}

// Redirects stay on https once the transfer began on it.
const char* transferRedirectProtocols(const char* url) {
    return strncasecmp(url, "https:", 6) == 0 ? "https" : "http,https";
}

// A transfer over HTTP counts only when its final answer is a success (2xx); other protocols have no status.
bool transferFinalAnswerOk(CURL* curl, long* status) {
    *status = 0;
    const char* scheme = nullptr;
    if (curl_easy_getinfo(curl, CURLINFO_SCHEME, &scheme) != CURLE_OK || !scheme) return true;
    if (strcasecmp(scheme, "http") != 0 && strcasecmp(scheme, "https") != 0) return true;
    if (curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, status) != CURLE_OK) return false;
    return *status >= 200 && *status <= 299;
}

int progressReport(void* user, curl_off_t total, curl_off_t now, curl_off_t, curl_off_t) {
    auto* d = static_cast<KxTransferData*>(user);
    if (total <= 0) return 0;
    auto percent = int32_t(double(now) / double(total) * 100);
    return KxSendMsgA3(d->progress, progressUpdate, 0, 0, KxArgWord(percent)) ? 1 : 0;
}

// ---- methods ----

// The data goes to "<name>.part" beside the target and replaces the target only when the whole transfer
// succeeded, so a failed or stopped download (or an HTTP error answer) leaves no file under the name.
int64_t transferDownload(void* obj, KxTransferData* d, int64_t p1, KxMsgArgs args) {
    auto* name = reinterpret_cast<const char*>(p1);
    auto* url = static_cast<const char*>(args);
    if (!name || !*name || !url) return 0;
    std::lock_guard<std::mutex> hold(downloadLock);
    std::string target = kxp::SystemName(name);
    std::string part = target + ".part";
    bool ok = false;
    curl_global_init(CURL_GLOBAL_ALL);
    if (CURL* curl = curl_easy_init()) {
        if (FILE* file = kxp::Open(part.c_str(), "wb")) {
            Sink sink = {file, 0};
            if (d->progress) {
                KxSendMsgA3(d->progress, progressStart, 0, 0, KxArgWord(100));
                KxSendMsgA3(d->progress, progressUpdate, 0, 0, KxArgWord(0));
            }
            curl_easy_setopt(curl, CURLOPT_URL, url);
            curl_easy_setopt(curl, CURLOPT_WRITEDATA, &sink);
            curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, writeReceived);
            curl_easy_setopt(curl, CURLOPT_USERAGENT, userAgent);
            curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
            curl_easy_setopt(curl, CURLOPT_FAILONERROR, 1L); // an HTTP error answer is a failure, not data
            curl_easy_setopt(curl, CURLOPT_FOLLOWLOCATION, 1L);
            curl_easy_setopt(curl, CURLOPT_MAXREDIRS, maxRedirects);
            curl_easy_setopt(curl, CURLOPT_REDIR_PROTOCOLS_STR, transferRedirectProtocols(url));
            // Without a progress object libcurl's own meter would print on standard error.
            curl_easy_setopt(curl, CURLOPT_NOPROGRESS, d->progress ? 0L : 1L);
            if (d->progress) {
                curl_easy_setopt(curl, CURLOPT_XFERINFOFUNCTION, progressReport);
                curl_easy_setopt(curl, CURLOPT_XFERINFODATA, d);
            }
            CURLcode result = curl_easy_perform(curl);
            long status = 0;
            bool answerOk = result != CURLE_OK || transferFinalAnswerOk(curl, &status);
            curl_easy_cleanup(curl);
            curl = nullptr;
            bool closed = fclose(file) == 0;
            if (d->progress) KxSendMsgA3(d->progress, progressEnd, 0, 0, nullptr);
            if (result != CURLE_OK) KxSendMsgA3(obj, KxTRANSFM_REPORTERROR, 0, 0, KxArgWord(result));
            if (!answerOk) {
                KxErrPos("kxtransf", 208);
                Kx_Error("The server answered %ld: nothing was downloaded from %s", status, url);
            }
            ok = result == CURLE_OK && answerOk && closed && sink.count > 0;
            if (result == CURLE_OK && !closed) {
                KxErrPos("kxtransf", 212);
                Kx_Error("Cannot write %s", part.c_str());
            }
            if (ok && !kxp::Rename(part.c_str(), target.c_str())) {
                KxErrPos("kxtransf", 216);
                Kx_Error("Cannot replace %s", target.c_str());
                ok = false;
            }
            if (!ok) kxp::RemoveFile(part.c_str());
        }
        if (curl) curl_easy_cleanup(curl);
    }
    curl_global_cleanup();
    return ok ? 1 : 0;
}

int64_t transferReportError(KxMsgArgs args) {
    auto code = int32_t(reinterpret_cast<intptr_t>(args));
    if (code == 0) return 0;
    for (const auto& e : curlTexts) {
        if (e.code == code) {
            KxErrPos("kxtransf", 280);
            Kx_Error("%s", e.text);
            return 0;
        }
    }
    KxErrPos("kxtransf", 284);
    Kx_Error("Unknown server error %d", code);
    return 0;
}

// ---- object life and attributes ----

void setProgress(void* obj, KxTransferData* d, void* progress) {
    if (progress) KxSendMsgA3(progress, KxRM_REF, 0, 0, nullptr);
    if (d->progress) KxSendMsgA3(d->progress, KxRM_UNREF, 0, 0, nullptr);
    d->progress = progress;
}

int64_t transferSet(KxClass* cl, void* obj, KxMsgArgs args, bool creating) {
    KxTransferData* d = transferDataOf(cl, obj);
    int64_t result = 0;
    auto* cursor = static_cast<KxTagItem*>(args);
    while (KxTagItem* item = cursor ? KxTagNext(&cursor) : nullptr) {
        switch (item->tag) {
        case KxTRANSFA_Text: {
            auto* text = reinterpret_cast<const char*>(item->value);
            size_t n = text ? strnlen(text, transferTextSize - 1) : 0;
            memcpy(d->text, text ? text : "", n);
            d->text[n] = 0;
            break;
        }
        case KxTRANSFA_Progress: setProgress(obj, d, reinterpret_cast<void*>(item->value)); break;
        default:
            if (creating) break;
            if (KxInheritTag(cl, obj, KxRM_SET, item)) result = reinterpret_cast<intptr_t>(item);
        }
    }
    return result;
}

int64_t transferGet(KxClass* cl, void* obj, KxMsgArgs args) {
    KxTransferData* d = transferDataOf(cl, obj);
    int64_t result = 0;
    auto* cursor = static_cast<KxTagItem*>(args);
    while (KxTagItem* item = cursor ? KxTagNext(&cursor) : nullptr) {
        void* to = reinterpret_cast<void*>(item->value);
        switch (item->tag) {
        case KxTRANSFA_Text:
            if (to) *static_cast<char**>(to) = d->text;
            break;
        case KxTRANSFA_Progress:
            if (to) *static_cast<void**>(to) = d->progress;
            break;
        default: {
            if (KxInheritTag(cl, obj, KxRM_GET, item)) result = reinterpret_cast<intptr_t>(item);
        }
        }
    }
    return result;
}

int64_t transferCreate(KxClass* cl, void* obj, int64_t p1, int64_t p2, KxMsgArgs args) {
    void* created = reinterpret_cast<void*>(KxInheritA3(cl, obj, KxRM_CREATE, p1, p2, args));
    if (created) transferSet(cl, created, args, true);
    return reinterpret_cast<intptr_t>(created);
}

int64_t transferDelete(KxClass* cl, void* obj, int64_t p1, int64_t p2, KxMsgArgs args) {
    setProgress(obj, transferDataOf(cl, obj), nullptr);
    return KxInheritA3(cl, obj, KxRM_DELETE, p1, p2, args);
}

// ---- dispatcher ----

int64_t transferDispatcher(KxClass* cl, void* obj, uint32_t method, int64_t p1, int64_t p2, KxMsgArgs args) {
    switch (method) {
    case KxRM_CREATE: return transferCreate(cl, obj, p1, p2, args);
    case KxRM_DELETE: return transferDelete(cl, obj, p1, p2, args);
    case KxRM_SET: return transferSet(cl, obj, args, false);
    case KxRM_GET: return transferGet(cl, obj, args);
    case KxTRANSFM_DOWNLOAD: return transferDownload(obj, transferDataOf(cl, obj), p1, args);
    case KxTRANSFM_REPORTERROR: return transferReportError(args);
    default: return KxInheritA3(cl, obj, method, p1, p2, args);
    }
}
} // namespace

KX_API int32_t KxRegisterTransferClass(KxApp* app) {
    if (transferClass && KxClassFind(KxCLID_TRANSFER) == transferClass) return 1;
    if (!KxRegisterRootClass(app)) return 0;
    KxClass* cl = KxClassCreate(KxCLID_ROOT, KxCLID_TRANSFER, transferDispatcher,
                                int32_t(sizeof(KxTransferData)), KxRCA_Name, "kxtransf", KxRCA_Vendor,
                                "Quendrel", KxRCA_Catalog, "kxcommon", KxRCA_Generation, 1, KxTAG_END);
    if (!cl || cl->hdr.dispatcher != transferDispatcher) return 0; // the id is taken by another class
    transferClass = cl;
    return 1;
}
