// Render network: values, greeting, requests and replies on a render connection, for the render client
// and the render server. Every value goes through the connection's stream object (typed file messages,
// so the stream's byte order applies). Readers check every count and length against the bounds below:
// a bad value is reported with Kx_Error and the reader answers 0; a failed read answers 0 without a
// report (the stream's KxRA_Error says why).
#pragma once

#include <cstdint>

#include "kx/kxtypes.h"

struct KxFileStatus;
struct KxPhoton;

// ---- connection ----
constexpr int32_t KxFRNET_PORT = 10050;
constexpr int32_t KxFRNET_BUFFERSIZE = 0x7e8000;  // socket buffers and stream blocks
constexpr int32_t KxFRNET_READTIMEOUT = 10800;    // seconds a receive may wait
constexpr int32_t KxFRNET_MINCONNECTTIMEOUT = 60; // seconds
constexpr uint16_t KxFRNET_MARK = 15;             // byte-order mark; 3840 when the peer is big-endian
constexpr uint16_t KxFRNET_SWAPPEDMARK = 3840;
constexpr int16_t KxFRNET_VERSION = 3; // the client's protocol version

// Connection kinds.
constexpr int32_t KxFRNET_KINDJOB = 0;     // a new job: the scene, then renders
constexpr int32_t KxFRNET_KINDRENDER = 1;  // renders of a job the daemon still holds
constexpr int32_t KxFRNET_KINDCANCEL = 2;  // cancels the job's running render
constexpr int32_t KxFRNET_KINDRELEASE = 3; // drops the job's scene

// ---- bounds of values read from a peer ----
constexpr int32_t KxFRNET_NAMESIZE = 256;            // host, channel, map and file names, zero included
constexpr int32_t KxFRNET_MAXSHORTSTRING = 255;      // short strings read (writers stay below 200)
constexpr int32_t KxFRNET_MAXSHORTSTRINGSENT = 199;  // short strings written
constexpr int32_t KxFRNET_MAXSTRING = 1 << 20;       // string lengths
constexpr int32_t KxFRNET_MAXSTRINGS = 1 << 16;      // string array counts
constexpr int32_t KxFRNET_MAXTEXT = 1 << 16;         // counted texts (path lists), zero included
constexpr int32_t KxFRNET_MAXTEMPNAME = 255;         // temporary file names, zero included: at most 255
constexpr int32_t KxFRNET_MAXCLIENTNAME = 256;       // KxFRSERVM_CLIENTNAME, zero included
constexpr int32_t KxFRNET_MAXCHANNELS = 1024;        // channels of an output channel list
constexpr int32_t KxFRNET_MAXITEMS = 1 << 16;        // items of one attribute or class tag list
constexpr int32_t KxFRNET_MAXMAPSIDE = 1 << 16;      // caustic map width and height
constexpr int64_t KxFRNET_MAXMAPCOLOURS = 1 << 24;   // caustic map width x height
constexpr int32_t KxFRNET_MAXMAPS = 4096;            // caustic maps of one reply
constexpr int32_t KxFRNET_MAXPHOTONS = 1 << 26;      // photons of one KxFRM_ENUMPHOTONS reply
constexpr int32_t KxFRNET_MAXCHANNELSETTINGS = 4096; // entries of KxFRA_ChannelSettings
constexpr int32_t KxFRNET_FILEPIECE = 0x100000;      // bytes per piece of a texture transfer

// ---- values ----
KX_API int32_t KxFrnPutLong(void* stream, int32_t v);
KX_API int32_t KxFrnPutWord(void* stream, int16_t v);
KX_API int32_t KxFrnPutByte(void* stream, uint8_t v);
KX_API int32_t KxFrnPutFloat(void* stream, double v);
KX_API int32_t KxFrnPutBytes(void* stream, const void* bytes, int64_t n);
KX_API int32_t KxFrnPutSize(void* stream, uint64_t v);
KX_API int32_t KxFrnPutString(void* stream, const char* s);                            // null: length 0
KX_API int32_t KxFrnPutStringArray(void* stream, const char* const* names, int32_t n); // n < 0: null-ended
KX_API int32_t KxFrnPutFileName(void* stream, const char* name);
KX_API int32_t KxFrnPutCountedText(void* stream, const char* text);
KX_API int32_t KxFrnPutShortString(void* stream, const char* s);          // refuses 200 characters or more
KX_API int32_t KxFrnPutDoubles(void* stream, const double* v, int32_t n); // vector 3, matrix 16
KX_API int32_t KxFrnPutFileStatus(void* stream, const KxFileStatus* status);
KX_API int32_t KxFrnFlush(void* stream);

KX_API int32_t KxFrnGetLong(void* stream, int32_t* v);
KX_API int32_t KxFrnGetWord(void* stream, int16_t* v);
KX_API int32_t KxFrnGetByte(void* stream, uint8_t* v);
KX_API int32_t KxFrnGetFloat(void* stream, double* v);
KX_API int32_t KxFrnGetBytes(void* stream, void* bytes, int64_t n);
KX_API int32_t KxFrnGetSize(void* stream, uint64_t* v);
// A long in [0, max]; a value outside is reported with what.
KX_API int32_t KxFrnGetCount(void* stream, int32_t max, const char* what, int32_t* v);
// A string of at most max bytes, allocated (zero-ended) through alloc (null: KxAllocMem, free with
// KxFreeMem).
KX_API int32_t KxFrnGetString(void* stream, KxAllocator* alloc, int32_t max, char** out);
// A string into a buffer of size bytes; a longer one is refused.
KX_API int32_t KxFrnGetStringInto(void* stream, char* buffer, int32_t size);
// A string array, null-ended, allocated through alloc; *count receives N when given.
KX_API int32_t KxFrnGetStringArray(void* stream, KxAllocator* alloc, char*** out, int32_t* count);
KX_API int32_t KxFrnGetFileName(void* stream, char* buffer); // KxFRNET_NAMESIZE bytes
// A counted text of at most max bytes (zero included), zero-ended, into a buffer of max bytes.
KX_API int32_t KxFrnGetCountedText(void* stream, char* buffer, int32_t max);
// A counted text allocated through alloc.
KX_API int32_t KxFrnGetCountedTextAlloc(void* stream, KxAllocator* alloc, int32_t max, char** out);
KX_API int32_t KxFrnGetShortString(void* stream, char* buffer); // KxFRNET_NAMESIZE bytes
KX_API int32_t KxFrnGetDoubles(void* stream, double* v, int32_t n);
KX_API int32_t KxFrnGetFileStatus(void* stream, KxFileStatus* status);

// ---- greeting (steps 1 to 6 of a connection) ----
struct KxFrnGreeting {
    int16_t version;
    int32_t kind;
    int32_t bigEndian; // the peer's mark was 3840: the stream now reads and writes big-endian
    char name[KxFRNET_NAMESIZE];
};
// Client end: mark, version, kind and host name, then a flush.
KX_API int32_t KxFrnWriteGreeting(void* stream, int16_t version, int32_t kind, const char* hostName);
// Accepting end: reads the greeting, sets the stream's byte order from the mark (any other mark is
// refused) and, for version 4 or more, answers a long 0 and flushes.
KX_API int32_t KxFrnReadGreeting(void* stream, KxFrnGreeting* out);
KX_API int32_t KxFrnWriteJob(void* stream, int32_t frame, int32_t job); // step 5, with a flush
KX_API int32_t KxFrnReadJob(void* stream, int32_t* frame, int32_t* job);
KX_API int32_t KxFrnWriteStatus(void* stream, int32_t status); // step 6, with a flush
KX_API int32_t KxFrnReadStatus(void* stream, int32_t* status);

// ---- requests ----
// Whether the client's request is followed by a flush (the server answers it or the loop ends).
KX_API int32_t KxFrnRequestFlushes(uint32_t id);
// A bare request: the id (and a flush when KxFrnRequestFlushes says so).
KX_API int32_t KxFrnWriteRequest(void* stream, uint32_t id);
// id, one long (box id, library value...), flush when the id asks for one.
KX_API int32_t KxFrnWriteRequestValue(void* stream, uint32_t id, int32_t value);
// id, two longs (frame and job, or the version pair), flush when the id asks for one.
KX_API int32_t KxFrnWriteRequestPair(void* stream, uint32_t id, int32_t a, int32_t b);
// KxFRM_BEGINTRANSFORM and its matrix (sixteen doubles, row by row).
KX_API int32_t KxFrnWriteTransform(void* stream, const double* matrix16);
// KxFRM_SETTEXTUREPATHS (or KxFRSERVM_SETTEXTUREPATHS) and the counted text.
KX_API int32_t KxFrnWriteTexturePaths(void* stream, uint32_t id, const char* paths);
// KxFRM_REMOVETEMPFILE, the value and the name as counted text (at most 254 characters).
KX_API int32_t KxFrnWriteRemoveTempFile(void* stream, int32_t value, const char* name);
// Server end of KxFRM_REMOVETEMPFILE after the id: the value and the name; *name is "" for L = 0.
KX_API int32_t KxFrnReadRemoveTempFile(void* stream, int32_t* value, char* name); // KxFRNET_NAMESIZE bytes
// KxFRSERVM_CLIENTNAME: the id, then the name as long L and L bytes (zero included); null clears.
KX_API int32_t KxFrnWriteClientName(void* stream, const char* name);
KX_API int32_t KxFrnReadClientName(void* stream, char* name); // KxFRNET_MAXCLIENTNAME bytes

// ---- class tag lists ----
// A growing item array; items end with a KxTAG_END item after a successful read.
struct KxFrnItems {
    KxTagItem* items;
    int32_t count;
    int32_t capacity;
};
KX_API void KxFrnFreeItems(KxFrnItems* items);
// Each item through the class's KxFRBOCM_WRITETAG, then a long 0.
KX_API int32_t KxFrnWriteTagList(void* stream, uint32_t clid, KxTagItem* tags);
// The id, the class id and the class tag list (a begin request that names a class).
KX_API int32_t KxFrnWriteClassRequest(void* stream, uint32_t id, uint32_t clid, KxTagItem* tags);
// KxFRM_BEGINLIBOBJECT: id, class id, value, tag list.
KX_API int32_t KxFrnWriteLibObject(void* stream, uint32_t clid, int32_t value, KxTagItem* tags);
// Reads a class tag list into items (values through alloc). A class that is not registered answers 0
// with *missingClass = clid, before anything is read; a tag the class does not know fails in its reader.
KX_API int32_t KxFrnReadTagList(void* stream, uint32_t clid, KxAllocator* alloc, KxFrnItems* items,
                                uint32_t* missingClass);

// ---- attribute items of KxRM_SET ----
enum KxFrnAttrKind : int32_t {
    KxFRNATTR_NONE,     // not a frame-render attribute: never travels
    KxFRNATTR_REFUSED,  // a frame-render attribute that never travels
    KxFRNATTR_LONG,     // long
    KxFRNATTR_FLOAT,    // float; the value is the address of a double
    KxFRNATTR_CAMSPACE, // four vectors; the address of twelve doubles
    KxFRNATTR_COLOUR,   // colour; the address of three doubles
    KxFRNATTR_STRINGS,  // string array; a null-ended array of names
    KxFRNATTR_STRING,   // string
    KxFRNATTR_CHANNELS, // KxFRA_ChannelSettings: the address of a KxFRChannelSettings
};
KX_API int32_t KxFrnAttrKindOf(uint32_t id);
// Writes the item (id and value); an item of KxFRNATTR_NONE or KxFRNATTR_REFUSED, or channel settings
// without entries, writes nothing and answers 2. 1 written, 0 failed.
KX_API int32_t KxFrnWriteAttr(void* stream, const KxTagItem* item);
// Reads one item: answers 1 with the item, 2 at the end mark (long 0), 0 on failure; an id that does
// not travel gives *refused = the id (the caller reports it).
KX_API int32_t KxFrnReadAttr(void* stream, KxAllocator* alloc, KxTagItem* item, uint32_t* refused);
// Reads items up to the end mark into items (ended by KxTAG_END).
KX_API int32_t KxFrnReadAttrList(void* stream, KxAllocator* alloc, KxFrnItems* items, uint32_t* refused);

// ---- output channel list (KxFRSERVM_SPECOUTPUT) ----
struct KxFrnChannel {
    char* name;
    int32_t type; // KxTypeId of one element
    uint32_t clid;
    int32_t normValue;
    uint8_t isSigned;
};
// The id, N and the records.
KX_API int32_t KxFrnWriteChannelSpec(void* stream, const KxFrnChannel* channels, int32_t n);
// After the id: N (at most KxFRNET_MAXCHANNELS), then each record with KxFrnReadChannel.
KX_API int32_t KxFrnReadChannelCount(void* stream, int32_t* n);
KX_API int32_t KxFrnReadChannel(void* stream, KxAllocator* alloc, KxFrnChannel* channel);

// ---- replies ----
// Post channel records: clid (never 0), name, storage type, norm value, signed; a long 0 ends them.
KX_API int32_t KxFrnWritePostChannel(void* stream, uint32_t clid, const char* name, int32_t storageType,
                                     int32_t normValue, uint8_t isSigned);
KX_API int32_t KxFrnWritePostChannelEnd(void* stream); // long 0 and a flush
// 1 with a record, 2 at the end, 0 on failure; name holds KxFRNET_NAMESIZE bytes.
KX_API int32_t KxFrnReadPostChannel(void* stream, uint32_t* clid, char* name, int32_t* storageType,
                                    int32_t* normValue, uint8_t* isSigned);

// Caustic map records: name, width, height, width x height colours; an empty name ends them.
KX_API int32_t KxFrnWriteCausticMap(void* stream, const char* name, int32_t width, int32_t height,
                                    const double* rgb);
KX_API int32_t KxFrnWriteCausticMapEnd(void* stream); // long 0 and a flush
// The head of a record: 1 with a name and bounded sizes, 2 at the end, 0 on failure. The colours
// follow: width x height x 3 doubles (KxFrnGetDoubles).
KX_API int32_t KxFrnReadCausticMapHead(void* stream, char* name, int32_t* width, int32_t* height);

// Photons: long count and a flush, then records of six floats and two bytes, then a flush.
KX_API int32_t KxFrnWritePhotonCount(void* stream, int32_t count);
KX_API int32_t KxFrnWritePhoton(void* stream, const KxPhoton* photon);
KX_API int32_t KxFrnReadPhotonCount(void* stream, int32_t* count);
// Fills position, power, theta and phi; every other field 0.
KX_API int32_t KxFrnReadPhoton(void* stream, KxPhoton* photon);

// Texture requests inside the reply of KxFRM_REFRESHIMAGES (server to client): the file name, a byte
// and an optional file status, then a flush; an empty name ends them.
KX_API int32_t KxFrnWriteTextureRequest(void* stream, const char* name, const KxFileStatus* status);
KX_API int32_t KxFrnWriteTextureEnd(void* stream);
// 1 with a request, 2 at the end, 0 on failure; *hasStatus tells whether status was filled.
KX_API int32_t KxFrnReadTextureRequest(void* stream, char* name, int32_t* hasStatus, KxFileStatus* status);
// The client's answer: the size, then the bytes (KxFrnPutBytes) and a flush. The server reads the size
// bounded by max (a larger one is refused).
KX_API int32_t KxFrnReadTextureSize(void* stream, uint64_t max, uint64_t* size);
