// Class, method and attribute ids of the kernel library. Numbers are fixed forever:
// a method of class C is C*1000+n, an attribute C*1000+500+n. Never reuse a retired number.
#pragma once

#include <cstdint>

// ---- class ids ----
constexpr uint32_t KxCLID_ROOT = 0;
constexpr uint32_t KxCLID_TASK = 1;
constexpr uint32_t KxCLID_SIGNAL = 2;
constexpr uint32_t KxCLID_SEMAPHORE = 3;
constexpr uint32_t KxCLID_MSGPORT = 4;
constexpr uint32_t KxCLID_FILE = 5;
constexpr uint32_t KxCLID_MODEL = 6;
constexpr uint32_t KxCLID_ATTRIBUTE = 1682;

// ---- root methods ----
constexpr uint32_t KxRM_CREATE = 0;       // class msg; p1 allocator or 0; args tags -> object
constexpr uint32_t KxRM_DELETE = 1;       // p1 allocator or 0 -> 1
constexpr uint32_t KxRM_SETCLATTR = 2;    // args tags -> 0, or the last item not understood
constexpr uint32_t KxRM_GETCLATTR = 3;    // args tags (values are addresses) -> as SETCLATTR
constexpr uint32_t KxRM_SET = 4;          // args tags -> 0, or the last item not understood
constexpr uint32_t KxRM_GET = 5;          // args tags (values are addresses) -> as SET
constexpr uint32_t KxRM_READ = 6;         // args tags -> 1 or 0
constexpr uint32_t KxRM_WRITE = 7;        // args tags -> 1 or 0
constexpr uint32_t KxRM_UPDATE = 8;       // answered by the classes that use it
constexpr uint32_t KxRM_REF = 9;          // -> object
constexpr uint32_t KxRM_UNREF = 10;       // -> object, or 0 when it was deleted
constexpr uint32_t KxRM_ADDHEAD = 11;     // args KxList* -> 1
constexpr uint32_t KxRM_ADDTAIL = 12;     // args KxList* -> 1
constexpr uint32_t KxRM_REMOVE = 13;      // -> object
constexpr uint32_t KxRM_OOENUM = 14;      // args tags -> result of the target method
constexpr uint32_t KxRM_MAKETAGLIST = 15; // args KxList* of descriptor tables -> 1
constexpr uint32_t KxRM_FREETAGLIST = 16; // args KxList* -> 1
constexpr uint32_t KxRM_NAMEFORTAG = 17;  // p1 tag, args char buffer -> buffer or 0
constexpr uint32_t KxRM_TRANSFORM = 18;   // -> 1
constexpr uint32_t KxRM_COPY = 19;        // p1 allocator or 0 -> copy
constexpr uint32_t KxRM_ASSIGN = 20;      // -> 1
constexpr uint32_t KxRCM_LOADOBJECT = 21; // class msg; p2 object or 0; args tags -> object
constexpr uint32_t KxRCM_LISTENUM = 22;   // args tags (KxRA_List, target) -> 1 or 0
constexpr uint32_t KxRCM_NODEENUM = 23;   // args {fn, word, KxList*} -> 1 or 0
constexpr uint32_t KxRCM_CLASSFREE = 24;  // class msg sent when the class is freed -> 1
constexpr uint32_t KxRCM_GETSTR = 25;     // class msg; args index -> text
constexpr uint32_t KxRCM_ENUMSUBCLASSES = 26; // class msg; p1 object, p2 method -> 1 or first other
constexpr uint32_t KxRCM_FREECACHE = 27;      // class msg -> 1
constexpr uint32_t KxRM_SETINDEXED = 28;      // p1 tag, p2 index, args value
constexpr uint32_t KxRM_GETINDEXED = 29;      // p1 tag, p2 index, args address
constexpr uint32_t KxRM_ISOFKIND = 30;        // args class id -> depth or 0
constexpr uint32_t KxRM_ISYOURTAG = 31;       // args id -> 1 or 0
constexpr uint32_t KxRM_INSERT = 32;          // p2 node after or 0, args KxList* -> 1
constexpr uint32_t KxRM_FINDTAGDESCR = 33;    // p1 tag, p2 descriptor list or 0, args KxTagDescr* -> 1/0
constexpr uint32_t KxRM_FINDTAGDESCRBYNAME = 34;  // p1 name, args KxTagDescr* -> 1/0
constexpr uint32_t KxRM_GETPUBATTR = 35;          // get by dotted name
constexpr uint32_t KxRM_SETPUBATTR = 36;          // set by dotted name
constexpr uint32_t KxRM_FINDINDEXEDTAGDESCR = 37; // p1 tag, p2 index, args KxTagDescr* -> 1/0
constexpr uint32_t KxRM_NAMEFORINDEXEDTAG = 38;   // -> 0
constexpr uint32_t KxRCM_GETUNREGISTEREDCLASSNAME = 39; // class msg; args class id -> name

// ---- class attributes ----
constexpr uint32_t KxRCA_InstanceCount = 500;       // get int32
constexpr uint32_t KxRCA_Dispatcher = 501;          // set/get KxDispatcher
constexpr uint32_t KxRCA_Name = 502;                // set/get char*
constexpr uint32_t KxRCA_Private503 = 503;          // set/get pointer, unused
constexpr uint32_t KxRCA_InstanceSize = 504;        // set own size / get total length, int32
constexpr uint32_t KxRCA_ClassID = 505;             // set/get int32
constexpr uint32_t KxRCA_Private506 = 506;          // set/get pointer, unused
constexpr uint32_t KxRCA_Version = 507;             // set/get int32
constexpr uint32_t KxRCA_Locale = 508;              // set KxStringEntry*
constexpr uint32_t KxRCA_TotalInstanceCount = 509;  // get int32
constexpr uint32_t KxRCA_Settings = 510;            // set/get KxClassSetting*
constexpr uint32_t KxRCA_DisplayName = 546;         // set/get char*
constexpr uint32_t KxRCA_Vendor = 547;              // set/get char*
constexpr uint32_t KxRCA_Catalog = 548;             // set/get char*
constexpr uint32_t KxRCA_Generation = 556;          // checked by KxClassCreate: odd or absent
constexpr uint32_t KxRCA_SuperClassID = 557;        // get int32, -1 without superclass
constexpr uint32_t KxRCA_NameServiceClass = 558;    // set/get int32, process-wide
constexpr uint32_t KxRCA_NameServiceMethod = 559;   // set/get int32, process-wide
constexpr uint32_t KxRCA_ReportMissingClasses = 560; // set int32, process-wide

// ---- root attributes ----
constexpr uint32_t KxRA_Error = 512;          // get int32
constexpr uint32_t KxRA_Name = 513;           // set (copied) / get char*
constexpr uint32_t KxRA_ClassID = 514;        // set/get int32
constexpr uint32_t KxRA_Class = 515;          // get KxClass*
constexpr uint32_t KxRA_InstanceSize = 516;   // get int32
constexpr uint32_t KxRA_FileObject = 517;     // message argument
constexpr uint32_t KxRA_SysObject = 518;      // system handle of resource classes
constexpr uint32_t KxRA_TargetObject = 519;   // message argument
constexpr uint32_t KxRA_Next = 521;           // set/get object
constexpr uint32_t KxRA_Previous = 522;       // set/get object
constexpr uint32_t KxRA_List = 524;           // set KxList*: append at the tail
constexpr uint32_t KxRA_SenderObject = 525;   // message argument
constexpr uint32_t KxRA_TargetMethod = 526;   // message argument, int32
constexpr uint32_t KxRA_LoadCreateTags = 527; // message argument
constexpr uint32_t KxRA_Self = 528;           // get object
constexpr uint32_t KxRA_StaticName = 529;     // set char* taken over / get char*
constexpr uint32_t KxRA_Version = 530;        // get int32
constexpr uint32_t KxRA_VersionTable = 531;   // message argument
constexpr uint32_t KxRA_RefCount = 532;       // get int32
constexpr uint32_t KxRA_Dispatcher = 543;     // set/get KxDispatcher
constexpr uint32_t KxRA_Icon = 545;           // get: null
constexpr uint32_t KxRA_ReadHook = 549;       // message argument
constexpr uint32_t KxRA_ReadHookData = 550;   // message argument
constexpr uint32_t KxRA_WriteHook = 551;      // message argument
constexpr uint32_t KxRA_WriteHookData = 552;  // message argument
constexpr uint32_t KxRA_LoadReplace = 555;    // message argument, int32

// ---- type ids ----
constexpr uint32_t KxTID_INT = 1;
constexpr uint32_t KxTID_FLOAT = 2;
constexpr uint32_t KxTID_WORD = 3;
constexpr uint32_t KxTID_BYTE = 4;
constexpr uint32_t KxTID_FLOATCOLOR = 6;
constexpr uint32_t KxTID_BYTECOLOR = 7;
constexpr uint32_t KxTID_FLOATCOLOR3 = 8;
constexpr uint32_t KxTID_BYTECOLOR3 = 9;
constexpr uint32_t KxTID_VECTOR = 10;
constexpr uint32_t KxTID_VECTOR4 = 11;
constexpr uint32_t KxTID_STRING = 12;
constexpr uint32_t KxTID_WORD3 = 13;
constexpr uint32_t KxTID_WORD4 = 14;
constexpr uint32_t KxTID_INT3 = 15;
constexpr uint32_t KxTID_INT4 = 16;
constexpr uint32_t KxTID_BOOL = 17;
constexpr uint32_t KxTID_OBJECT = 18;
constexpr uint32_t KxTID_AXIS = 19;
constexpr uint32_t KxTID_COORDSYS = 20;
constexpr uint32_t KxTID_LONG4 = 21;
constexpr uint32_t KxTID_OBJECTLIST = 22;
constexpr uint32_t KxTID_MATRIX = 23;
constexpr uint32_t KxTID_BYTES16 = 25;
constexpr uint32_t KxTID_SIZE = 26;

// ---- attribute class (kxattrib) ----
constexpr uint32_t KxATTRA_Value = 1682500;      // set/get int64
constexpr uint32_t KxATTRA_Descriptor = 1682501; // set KxTagDescr* (copied) / get into KxTagDescr*
constexpr uint32_t KxATTRA_Channel = 1682502;    // set/get int32

// ---- memory flags ----
constexpr int32_t KxMEMF_CLEAR = 0x10000;

// ---- file class (kxfile) ----
constexpr uint32_t KxFM_READ = 5000;       // tags Buffer, Size, Actual -> 1/0
constexpr uint32_t KxFM_READLONG = 5001;   // args int32* -> 1/0
constexpr uint32_t KxFM_READWORD = 5002;   // args int16* -> 1/0
constexpr uint32_t KxFM_READFLOAT = 5003;  // args double* -> 1/0
constexpr uint32_t KxFM_READSTR = 5004;    // tags Buffer, Size -> bytes stored
constexpr uint32_t KxFM_WRITE = 5005;      // tags Buffer, Size, Actual -> 1/0
constexpr uint32_t KxFM_WRITELONG = 5006;  // args the value -> 1/0
constexpr uint32_t KxFM_WRITEWORD = 5007;  // args the value -> 1/0
constexpr uint32_t KxFM_WRITEFLOAT = 5008; // args double* -> 1/0
constexpr uint32_t KxFM_WRITESTR = 5009;   // args char* -> 1/0
constexpr uint32_t KxFM_SEEK = 5010;       // tags Offset, Seek -> 0 on success
constexpr uint32_t KxFM_REMOVE = 5011;     // -> 0
constexpr uint32_t KxFM_TELL = 5012;       // -> position
constexpr uint32_t KxFM_GETS = 5013;       // tags Buffer, Size -> buffer or 0
constexpr uint32_t KxFM_SCAN = 5014;       // p1 format, tags ScanArg... -> fields converted
constexpr uint32_t KxFM_FLUSH = 5015;      // -> stream result
constexpr uint32_t KxFM_FERROR = 5016;     // -> error indicator
constexpr uint32_t KxFM_PUTC = 5017;       // args character -> it or EOF
constexpr uint32_t KxFM_FREAD = 5018;      // p1 item size, p2 count, args buffer -> items
constexpr uint32_t KxFM_FWRITE = 5019;     // as FREAD
constexpr uint32_t KxFM_GETC = 5020;       // -> character or -1
constexpr uint32_t KxFM_PUTS = 5021;       // args char* -> 1/0
constexpr uint32_t KxFCM_CREATEFILEERRORSTRING = 5022; // class; p1 code, p2 buffer[256], args value -> 1/0
constexpr uint32_t KxFM_ACCEPTSOCKET = 5023;           // args int32* error out or 0 (sockets)
constexpr uint32_t KxFM_CLOSEACCEPTEDSOCKET = 5024;    // (sockets)
constexpr uint32_t KxFM_WRITEFLOAT32 = 5025;           // args float* -> 1/0
constexpr uint32_t KxFM_READFLOAT32 = 5026;            // args float* -> 1/0
constexpr uint32_t KxFCM_GETSTATUS = 5027;             // class msg; p1 path, args KxFileStatus* -> 1/0
constexpr uint32_t KxFCM_RENAME = 5028;                // class msg; p1 old name, args new name -> 1/0
constexpr uint32_t KxFCM_REMOVE = 5029;                // class msg; args file name -> 1/0
constexpr uint32_t KxFCM_GETHOSTNAME = 5030;           // class msg; p1 buffer length, args buffer -> 1/0
constexpr uint32_t KxFCM_MAKEDIR = 5031;               // class; args path -> 1 when the last was made
constexpr uint32_t KxFCM_COPYFILE = 5032;              // class msg; p1 source, args destination -> 1/0
constexpr uint32_t KxFM_WRITEBYTE = 5033;              // args the value -> 1/0
constexpr uint32_t KxFM_READBYTE = 5034;               // args uint8* -> 1/0
constexpr uint32_t KxFCM_REMOVEDIR = 5035;             // class msg; args folder -> 1/0
constexpr uint32_t KxFCM_CLEANUPDIR = 5036;            // class; p1 folder, args age in s -> walk result
constexpr uint32_t KxFM_OPEN = 5037;                   // -> object or 0
constexpr uint32_t KxFM_CLOSE = 5038;                  // -> 1, 0 when a socket's final send failed
constexpr uint32_t KxFM_WRITELONGLONG = 5039;          // args the value -> 1/0
constexpr uint32_t KxFM_READLONGLONG = 5040;           // args int64* -> 1/0
constexpr uint32_t KxFCM_GETHOSTIP = 5041;             // class; args host -> IPv4 (network order) or 0
constexpr uint32_t KxFCM_GETHOSTBYNAME = 5042;         // class msg; p1 host, p2 length, args buffer -> 1/0
constexpr uint32_t KxFM_WAITSOCKET = 5043;             // p1 0 read / 1 write, args seconds (sockets)
constexpr uint32_t KxFCM_GETHOSTBYADDR = 5044;         // class; p1 IPv4, p2 length, args buffer -> 1/0
constexpr uint32_t KxFM_WRITESIZE = 5045;              // args size -> 1/0 (not in kxfile)
constexpr uint32_t KxFM_READSIZE = 5046;               // args uint64* -> 1/0 (not in kxfile)
constexpr uint32_t KxFM_WRITEFILENAME = 5047;          // args char* -> 1/0
constexpr uint32_t KxFM_READFILENAME = 5048;           // args buffer of 256 bytes -> 1/0
constexpr uint32_t KxFCM_EXISTS = 5049;                // class msg; args path -> 1/0

constexpr uint32_t KxFIA_FileName = 5501;    // C name to open; S stored name; G char**
constexpr uint32_t KxFIA_Mode = 5502;        // C/S open mode ("rb", ...; "c"/"s" sockets)
constexpr uint32_t KxFIA_Size = 5503;        // byte count of READ, WRITE, READSTR, GETS
constexpr uint32_t KxFIA_Buffer = 5504;      // transfer buffer; S copies a text; G char**
constexpr uint32_t KxFIA_Seek = 5505;        // origin of SEEK: 0 start, 1 current, 2 end
constexpr uint32_t KxFIA_Offset = 5506;      // offset of SEEK, int64
constexpr uint32_t KxFIA_Paths = 5507;       // C folders separated by ";"
constexpr uint32_t KxFIA_FullName = 5508;    // C buffer of 256 bytes receiving the name opened
constexpr uint32_t KxFIA_ScanArg = 5509;     // one result pointer of SCAN (repeatable)
constexpr uint32_t KxFIA_HostName = 5510;    // C host to connect to
constexpr uint32_t KxFIA_TcpPort = 5511;     // C port; G int32 bound port
constexpr uint32_t KxFIA_TcpService = 5512;  // C service name
constexpr uint32_t KxFIA_OpenPort = 5513;    // C open socket (-1 none); G int32 socket handle
constexpr uint32_t KxFIA_Actual = 5514;      // int32* receiving the bytes READ or WRITE moved
constexpr uint32_t KxFIA_NonBlocking = 5516; // C/S int32; G int32
constexpr uint32_t KxFIA_TimeOut = 5517;     // C/S seconds
constexpr uint32_t KxFIA_PeerAddress = 5518; // G buffer of KxFILE_PEERSIZE: the connection's peer address

// ---- file error codes (KxRA_Error of file objects; texts in the error database) ----
constexpr int32_t KxFERR_NoError = 5500;
constexpr int32_t KxFERR_NoSuchFile = 5501;
constexpr int32_t KxFERR_PermissionDenied = 5502;
constexpr int32_t KxFERR_IsDirectory = 5503;
constexpr int32_t KxFERR_ReadOnlyFileSystem = 5504;
constexpr int32_t KxFERR_Truncated = 5505;
constexpr int32_t KxFERR_TooBig = 5506;
constexpr int32_t KxFERR_NoSpace = 5507;
constexpr int32_t KxFERR_Unknown = 5508;
constexpr int32_t KxFERR_Timeout = 5509;
// 5608 to 5660: socket errors, one code per system socket error

// ---- error database (kxerrdb) ----
constexpr uint32_t KxCLID_ERRORDATABASE = 596;
constexpr uint32_t KxERRDBCM_REGISTERERROR = 596000;  // class msg; p1 code, args text (kept) -> 1/0
constexpr uint32_t KxERRDBCM_GETERRORSTRING = 596001; // class msg; args the code itself -> text or 0

// ---- colour class (kxcolor) ----
constexpr uint32_t KxCLID_COLOR = 646;
constexpr uint32_t KxCOLA_Color = 646500; // C/S KxFLOATCOLOR* copied in; G KxFLOATCOLOR* filled

// ---- task class (kxtask) ----
constexpr uint32_t KxTASKM_WAIT = 1000;        // p1 time-out ms (0 none); args WaitSignal tags -> fired masks, 0 time-out
constexpr uint32_t KxTASKCM_FINDTASK = 1001;   // class msg; args name or 0 (the calling thread's) -> task or 0
constexpr uint32_t KxTASKM_ALLOCSIGNAL = 1002; // -> lowest free signal number, -1 when all 32 are used
constexpr uint32_t KxTASKM_FREESIGNAL = 1003;  // args the number (modulo 32) -> 0
// 1004: not used
constexpr uint32_t KxTASKCM_LISTTASKS = 1005; // class msg; args KxList* receiving named nodes -> 1
constexpr uint32_t KxTASKA_StackSize = 1500;  // C bytes, default 245760
constexpr uint32_t KxTASKA_Entry = 1501;      // C KxTaskEntry; without it the task stands for the calling thread
// 1502, 1503: not used
constexpr uint32_t KxTASKA_Argument = 1504;   // C repeatable, at most 8, passed to the entry in order
constexpr uint32_t KxTASKA_Priority = 1505;   // C/S/G 0 idle .. 3 normal .. 5 highest; others normal
constexpr uint32_t KxTASKA_WaitSignal = 1506; // item of a KxTASKM_WAIT list: a signal object
constexpr uint32_t KxTASKA_ThreadId = 1507;   // G uint32

// ---- signal class (kxsignal) ----
constexpr uint32_t KxSIGM_SIGNAL = 2000;  // -> 1
constexpr uint32_t KxSIGM_WAIT = 2001;    // args the time-out ms itself (0 none) -> 1 signalled, 0 not
constexpr uint32_t KxSIGA_Mask = 2501;    // G uint32: 1 << signal number
constexpr uint32_t KxSIGA_Pending = 2502; // G int32; reading clears it

// ---- semaphore class (kxsemaph) ----
constexpr uint32_t KxSEMM_OBTAIN = 3000;        // args the mode itself (1 exclusive, 0 shared) -> 1, 0 on failure
constexpr uint32_t KxSEMM_ATTEMPT = 3001;       // as OBTAIN without waiting -> 0 when it would wait
constexpr uint32_t KxSEMM_RELEASE = 3002;       // -> 0
constexpr uint32_t KxSEMCM_FORGETTHREAD = 3003; // class msg; args the thread id itself -> 1
constexpr uint32_t KxSEMCA_DeadLockTime = 3500; // class S/G int32: ms a waiter waits before each dead-lock report

// ---- message port class (kxmport) ----
constexpr uint32_t KxMPORTM_PUTMSG = 4000;   // args KxMessage* -> 0
constexpr uint32_t KxMPORTM_GETMSG = 4001;   // -> the oldest KxMessage* or 0
constexpr uint32_t KxMPORTM_REPLYMSG = 4002; // args KxMessage* -> 0
constexpr uint32_t KxMPORTM_WAITMSG = 4003;  // args void** target -> window-system message or 0 (main thread)
constexpr uint32_t KxMPORTM_DONEMSG = 4004;  // args the message -> 0
// 4005: no name, answers 0
constexpr uint32_t KxMPORTA_Signal = 4501;   // G signal object or 0
constexpr uint32_t KxMPORTA_NoSignal = 4502; // C int32: non-zero makes no signal

// ---- job parameters (root attribute numbers) ----
constexpr uint32_t KxRA_P1 = 534; // job tag: first parameter (array for a split job)
constexpr uint32_t KxRA_P2 = 535; // job tag: second parameter
constexpr uint32_t KxRA_P3 = 536; // job tag: argument word

// ---- background job executor (kxasync) ----
constexpr uint32_t KxCLID_ASYNCEXECUTOR = 1909;
constexpr uint32_t KxASYNCM_DOMSGA3 = 1909000;           // p1 target, p2 method, args job tags -> 1 queued / result
constexpr uint32_t KxASYNCM_DOMSGA3NOREFCOUNT = 1909001; // as DOMSGA3 without referencing the target
constexpr uint32_t KxASYNCM_QUIT = 1909002;              // -> 1 queued, 0 not
constexpr uint32_t KxASYNCM_SUBDONE = 1909003;           // p1 sub-job slot, args the result -> executor
constexpr uint32_t KxASYNCCM_ALLOC = 1909004; // class msg; p1 n, p2 size, args void** block -> array of n pointers
constexpr uint32_t KxASYNCCM_FREE = 1909005;  // class msg; args such an array -> 1
constexpr uint32_t KxASYNCA_StackLike = 1909500;     // C/S/G int32: newest job first
constexpr uint32_t KxASYNCA_Priority = 1909501;      // C/S/G int32: the worker's task priority, default 2
constexpr uint32_t KxASYNCA_NotifyObj = 1909502;     // job tag: object told the result
constexpr uint32_t KxASYNCA_NotifyMth = 1909503;     // job tag: method sent to it
constexpr uint32_t KxASYNCA_NotifyContext = 1909504; // job tag: p1 of the notification
constexpr uint32_t KxASYNCA_SubJobCount = 1909505;   // job tag: split into this many sub-jobs
constexpr uint32_t KxASYNCA_Synchronize = 1909506;   // job tag: run in the caller's thread, return the result
constexpr uint32_t KxASYNCA_LockObj = 1909507;       // job tag: object told before and after the call
constexpr uint32_t KxASYNCA_LockMth = 1909508;       // job tag: method sent to it before
constexpr uint32_t KxASYNCA_ReleaseMth = 1909509;    // job tag: method sent to it after

// ---- chunk-file class (kxiff) ----
constexpr uint32_t KxCLID_IFF = 127;
constexpr uint32_t KxIFFM_BEGINREAD = 127000;  // args uint32* receiving the id -> 1 entered, 0 end or failure
constexpr uint32_t KxIFFM_ENDREAD = 127001;    // -> 1 when the chunk was read exactly to its end
constexpr uint32_t KxIFFM_BEGINWRITE = 127002; // args the id value -> chunk record or 0
constexpr uint32_t KxIFFM_ENDWRITE = 127003;   // -> object or 0
constexpr uint32_t KxIFFM_SKIP = 127004;       // -> 1, 0 without an open chunk
constexpr uint32_t KxIFFA_ChunkID = 127500;    // C uint32*: top chunk id (read: receives, write: gives)
constexpr uint32_t KxIFFA_SubID = 127501;      // C 4 bytes: form type (read: receive, write: written)
constexpr uint32_t KxIFFA_Native = 127502;     // C/S/G int32: typed values in host byte order (default 1)
constexpr uint32_t KxIFFA_Large = 127503;      // C/S/G int32: 8-byte chunk sizes (default 1)
// Error codes of chunk files (KxRA_Error; texts in the error database).
constexpr int32_t KxIFFERR_NotIFF = 127500;
constexpr int32_t KxIFFERR_NotV4 = 127501;
constexpr int32_t KxIFFERR_Corrupted = 127502;
constexpr int32_t KxIFFERR_Needs64Bit = 127503;

// ---- programming-language class (kxprglng) ----
constexpr uint32_t KxCLID_PRGLNG = 260;
constexpr uint32_t KxPLM_INTERP = 260000;             // -> 0 (languages implement it)
constexpr uint32_t KxPLM_EVAL = 260001;               // p1 double* result, args expression text (languages implement it)
constexpr uint32_t KxPLM_PRINT = 260002;              // p1 format, args one argument -> 1
constexpr uint32_t KxCPLM_REGISTERLANGUAGE = 260003;  // class; p1 class id, p2 name, args extension -> 1/0
constexpr uint32_t KxCPLM_ENUMLANGUAGES = 260004;     // class; p1 target, p2 method, args value -> 1
constexpr uint32_t KxPLM_LOAD = 260008;               // -> 0
constexpr uint32_t KxPLM_ERROR = 260010;              // p1 format, args one argument -> 1
constexpr uint32_t KxPLM_MAKECURRENT = 260011;        // args path -> 1/0
constexpr uint32_t KxPLM_GETPUBATTR = 260012;         // p1 path, p2 KxTagDescr* out, args value out -> holder or 0
constexpr uint32_t KxPLM_SETPUBATTR = 260013;         // p1 path, p2 KxTagDescr* out, args value -> holder or 0
constexpr uint32_t KxPLM_LISTPUBATTRS = 260014;       // args path -> 1/0
constexpr uint32_t KxPLM_PRINTCURRENT = 260015;       // -> 1
constexpr uint32_t KxPLM_PARENT = 260016;             // -> 1/0
constexpr uint32_t KxPLM_NEXT = 260017;               // -> 1/0
constexpr uint32_t KxPLM_PREV = 260018;               // -> 1/0
constexpr uint32_t KxPLM_PRINTCLASS = 260019;         // args path -> 1/0
constexpr uint32_t KxPLM_REMOVE = 260020;             // args path -> 0 (languages implement the removal)
constexpr uint32_t KxPLCM_GETNAMEFORID = 260021;      // class; p2 kind (1 class, 2 method, 3 attribute), args id -> text or 0
constexpr uint32_t KxPLCM_REGISTERMAPPER = 260022;    // class; p1 name function, p2 type function or 0, args class id -> 1
constexpr uint32_t KxPLCM_FINDCLASSBYEXTENSION = 260023; // class; args extension -> class id or 0
constexpr uint32_t KxPLCM_GETTYPEFORID = 260024;      // class; p1 kind (2, 3), p2 id, args int64[4] -> 1/0
constexpr uint32_t KxPLCM_GETEXTENSION = 260025;      // -> extension of the receiver's language or 0
constexpr uint32_t KxPLA_OutputObj = 260500;          // C/S/G object receiving printed text
constexpr uint32_t KxPLA_OutputMth = 260501;          // C/S/G int32 method sent to it
constexpr uint32_t KxPLA_Output = 260502;             // answered by the languages
constexpr uint32_t KxPLA_Model = 260503;              // C/S/G object against which paths are resolved
constexpr uint32_t KxPLA_ErrorString = 260504;        // answered by the languages
constexpr uint32_t KxPLA_Current = 260505;            // C/S char* copied (0: none) / G char*
constexpr uint32_t KxPLA_ErrorCode = 260506;          // answered by the languages
constexpr uint32_t KxPLA_ErrorObj = 260507;           // C/S/G object receiving error texts
constexpr uint32_t KxPLA_ErrorMth = 260508;           // C/S/G int32 method sent to it

// ---- transfer class (kxtransf) ----
constexpr uint32_t KxCLID_TRANSFER = 3034;
constexpr uint32_t KxTRANSFM_DOWNLOAD = 3034000;    // p1 local file name, args URL -> 1 downloaded, 0 failed
constexpr uint32_t KxTRANSFM_REPORTERROR = 3034001; // args libcurl result code -> 0
constexpr uint32_t KxTRANSFA_Text = 3034500;        // C/S char* copied (255 characters) / G char*
constexpr uint32_t KxTRANSFA_Progress = 3034501;    // C/S/G progress object (referenced)

// ---- hooks (root attribute numbers) ----
constexpr uint32_t KxRA_Hook = 511;     // a callback of the message or object that names it
constexpr uint32_t KxRA_HookData = 523; // the callback's data, 64-bit

// ---- model class (kxmodel) ----
constexpr uint32_t KxMM_ADDDEPENDENT = 6000;    // p1 flags (KxDEPF_), p2 user value, args dependent -> model or 0
constexpr uint32_t KxMM_REMOVEDEPENDENT = 6001; // args dependent -> model, 0 when it is not one
constexpr uint32_t KxMM_CHANGED = 6002;         // args tag list of change notices -> model, 0 without dependents
constexpr uint32_t KxMM_BEGINDEFER = 6003;      // -> 1, 0 when memory is short
constexpr uint32_t KxMM_ENDDEFER = 6004;        // -> 1

// ---- icon class (kxicon) ----
constexpr uint32_t KxCLID_ICON = 80;
constexpr uint32_t KxICONCM_REGISTERLOADER = 80000; // class msg; args KxIconLoader -> 1, 0 when 20 are registered
constexpr uint32_t KxICONM_GETICON = 80001;         // args background colour 0x00BBGGRR itself -> icon handle
constexpr uint32_t KxICONA_Data = 80500;            // C/G KxIconData*
constexpr uint32_t KxICONA_Width = 80501;           // C/G int32, default 24
constexpr uint32_t KxICONA_Height = 80502;          // C/G int32, default 24
constexpr uint32_t KxICONA_Depth = 80503;           // C/G int32, default 8 (kept only)
constexpr uint32_t KxICONA_Name = 80504;            // C/S/G char* (kept, not copied); S reloads
// 80505: not used
constexpr uint32_t KxICONCA_IconSet = 80506; // class S char*: icon-set names separated by ";" (255 characters)

// ---- cursor class (kxcursor) ----
constexpr uint32_t KxCLID_CURSOR = 81;
constexpr uint32_t KxCURSORA_Source = 81500;     // C kxicon object whose KxIconData names the cursor
constexpr uint32_t KxCURSORA_Mask = 81501;       // C kxicon object, required with a source
constexpr uint32_t KxCURSORA_HotX = 81502;       // C int32, no effect
constexpr uint32_t KxCURSORA_HotY = 81503;       // C int32, no effect
constexpr uint32_t KxCURSORA_SystemName = 81504; // C char*: cursor name

// ---- timer class (kxtimer) ----
constexpr uint32_t KxCLID_TIMER = 82;
constexpr uint32_t KxTIMERM_TRIGGER = 82000; // args the interval in ms itself -> timer
constexpr uint32_t KxTIMERM_CANCEL = 82001;  // -> 1 when a trigger was pending, else 0
