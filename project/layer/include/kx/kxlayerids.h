// Ids of the object layer (kxobjlay, 75) and the list layer (kxlislay, 76).
// Numbers are fixed forever: a method of class C is C*1000+n, an attribute C*1000+500+n.
// Never reuse a retired number. p1, p2 and p3 are the three message parameters (p3 the argument word).
#pragma once

#include <cstdint>

// ---- root attributes of read tag lists (kernel numbers) ----
constexpr uint32_t KxRA_FileVersion = 553;  // read tag: project file version
constexpr uint32_t KxRA_FileRevision = 554; // read tag: project file revision

// ---- object layer ----
constexpr uint32_t KxCLID_OBJECTLAYER = 75;
constexpr int32_t KxOBJLAY_VERSION = 2; // stored-format version

constexpr uint32_t KxOLAYM_SELECTOBJ = 75000; // p1 unselect related layers, p3 object -> layer, 0 for null
constexpr uint32_t KxOLAYM_SELECTOBJMUTEX = 75001;  // p1 clear the hierarchy, p3 object -> layer or 0
constexpr uint32_t KxOLAYM_SELECTOBJTOGGLE = 75002; // p3 object -> layer or 0
constexpr uint32_t KxOLAYM_UNSELECTOBJ = 75003;     // p3 object -> layer or 0
constexpr uint32_t KxOLAYM_INSERT = 75004;          // p1 no undo step, p2 position, p3 object -> layer
constexpr uint32_t KxOLAYM_REMOVE = 75005;          // p1, p2 flags of the subclass, p3 object -> 0 here
constexpr uint32_t KxOLAYM_NEWOBJECT = 75006;       // p3 class id -> object (storing subclass)
constexpr uint32_t KxOLAYM_COPYOBJECT = 75007;      // p1 method id, p3 object -> the copy
constexpr uint32_t KxOLAYM_DELETEOBJECT = 75008;    // p3 object -> layer
constexpr uint32_t KxOLAYM_DELETESELECTION = 75009; // -> layer
constexpr uint32_t KxOLAYM_CUTSELECTION = 75010;    // -> layer
constexpr uint32_t KxOLAYM_COPYSELECTION = 75011;   // -> layer
constexpr uint32_t KxOLAYM_CLEARSELECTION = 75012;  // p3 also in sub-layers -> layer
constexpr uint32_t KxOLAYM_PASTE = 75013;           // p1 select the pasted -> layer
constexpr uint32_t KxOLAYM_PASTE2 = 75014;          // p1 select the pasted, p3 position -> layer
constexpr uint32_t KxOLAYM_CANPASTE = 75015;      // -> 1 when the clipboard holds an object of the clip class
constexpr uint32_t KxOLAYM_SETONSELECTED = 75016; // p3 tag list -> layer
constexpr uint32_t KxOLAYM_PERFORMONSELECTED =
    75017; // p1 no undo, p2 no notice, p3 tags Method, Param1..3 -> layer
constexpr uint32_t KxOLAYM_LOCKEXCLUSIVE = 75018;       // -> layer
constexpr uint32_t KxOLAYM_LOCKSHARED = 75019;          // -> layer
constexpr int64_t KxOLAYL_ATTEMPT = 1;                  // p1 of the two locks: answer 0 instead of waiting
constexpr uint32_t KxOLAYM_RELEASE = 75020;             // -> layer
constexpr uint32_t KxOLAYM_LOCKSHAREDYIELDS = 75021;    // p3 tags YieldObj, YieldMth, ResumeMth -> layer
constexpr uint32_t KxOLAYM_GETFIRSTSELECTED = 75022;    // -> object or 0
constexpr uint32_t KxOLAYM_UNDO = 75023;                // -> layer
constexpr uint32_t KxOLAYM_UNDOCOPY = 75024;            // -> snapshot or 0 (storing subclass)
constexpr uint32_t KxOLAYM_DOUNDOCOPY = 75025;          // -> layer: take an undo step
constexpr uint32_t KxOLAYM_SETUNDOCOPY = 75026;         // p3 snapshot, consumed (storing subclass)
constexpr uint32_t KxOLAYM_REMOVEUNDOCOPY = 75027;      // p3 snapshot, freed (storing subclass)
constexpr uint32_t KxOLAYM_BEGINATOMARYUNDO = 75028;    // -> layer
constexpr uint32_t KxOLAYM_ENDATOMARYUNDO = 75029;      // -> layer
constexpr uint32_t KxOLAYM_FINDBYNAME = 75030;          // p3 name -> object or 0 (storing subclass)
constexpr uint32_t KxOLAYM_PERFORMONSELECTEDA2 = 75031; // p1 method, p2 and p3 values -> layer
constexpr uint32_t KxOLAYM_SETONSELECTEDA = 75032;      // p1 attribute, p2 no undo, p3 value -> layer
constexpr uint32_t KxOLAYM_WRITESELECTION = 75033;      // p3 write tags -> layer or 0
constexpr uint32_t KxOLAYM_SELECTBYNAME = 75034;        // p3 pattern -> layer (storing subclass)
constexpr uint32_t KxOLAYM_SELECTBYCLASS = 75035;       // p3 class id (primitive layer)
constexpr uint32_t KxOLAYM_ENUMOBJECTS = 75036; // p3 tags Hook, HookData -> 1 or the hook's stop value
constexpr uint32_t KxOLAYM_SETDYNATTRS = 75037; // p3 tag list -> the holder's answer
constexpr uint32_t KxOLAYM_GETDYNATTRS = 75038; // p3 tag list -> the holder's answer or p3
constexpr uint32_t KxOLAYM_KINDOF = 75039; // p1 also sub-layers, p2 keep input, p3 int32* class id -> 0/1
constexpr uint32_t KxOLAYM_REDO = 75040;   // -> layer
constexpr uint32_t KxOLAYM_SELECTEDOFKIND = 75041; // p1 also sub-layers, p2 all selected, p3 class id -> 0/1
constexpr uint32_t KxOLAYM_GETCURRENTIME = 75042;  // p3 double* -> 1
constexpr uint32_t KxOLAYM_FINDTAGCLOSE = 75043;   // p1 tag, p2 key, p3 asking object -> object or 0
constexpr uint32_t KxOLAYM_FINDTAGFROMCHILDREN = 75044; // not answered by a layer class
constexpr uint32_t KxOLAYM_ENUMSELECTLIST = 75045;      // p3 tags Hook, HookData -> 0 when stopped, else 1
constexpr uint32_t KxOLAYM_DUPLICATESELECTION = 75046;  // p1 select the duplicates, p3 rename -> 1
constexpr uint32_t KxOLAYM_EXECIDLES = 75047;           // p3 object filter or 0 -> 1
constexpr uint32_t KxOLAYM_ADDIDLEMSG = 75048;     // p1 object, p2 method, p3 value -> 1 queued, 0 refused
constexpr uint32_t KxOLAYM_SELECTBYORDNUM = 75049; // p3 position -> layer (storing subclass)
constexpr uint32_t KxOLAYM_GETENDTIME = 75050;     // p3 double* -> 1 when above 1e-8
constexpr uint32_t KxOLAYM_EXPORT = 75051;         // p1 selection only, p2 method, p3 tags (storing subclass)
constexpr uint32_t KxOLAYM_DELETEALL = 75052;      // -> layer (storing subclass)
constexpr uint32_t KxOLAYCM_REGISTERPASTEHANDLER = 75053; // class; p1 prepare, p2 finish, p3 each -> 1/0
constexpr uint32_t KxOLAYM_PREPAREPASTE = 75054;          // p3 clipboard -> 1
constexpr uint32_t KxOLAYM_ENUMPASTEOBJ = 75055;          // p1 function, p2 context, p3 object -> its answer
constexpr uint32_t KxOLAYM_ADD = 75056;                   // p3 object -> 0: insert under an exclusive lock
constexpr uint32_t KxOLAYM_SELECTEDOFKINDS = 75057;       // p3 uint32* class ids, 0-ended -> 0/1
constexpr uint32_t KxOLAYM_STRIPIDLESTOOBJ = 75058;       // p3 object filter or 0 -> 1
constexpr uint32_t KxOLAYM_SETSUBFLOATONSELECTED =
    75059; // p1 attribute, p2 component 0..9 or -1, p3 double* -> layer
constexpr uint32_t KxOLAYM_SETRELATIVESUBFLOATONSELECTED = 75060; // as SETSUBFLOATONSELECTED, adds -> layer
constexpr uint32_t KxOLAYM_UNSELECTCHILDANDANC = 75061;           // -> 1
constexpr uint32_t KxOLAYM_SELECTOBJRANGE = 75062;                // as SELECTOBJ
constexpr uint32_t KxOLAYM_EXECSELECTEDIDLES = 75063;       // p1 method or 0, p2 drop, p3 object filter -> 1
constexpr uint32_t KxOLAYCM_REGISTERCHANGETOIGNORE = 75064; // class; p3 tag id -> 1/0
constexpr uint32_t KxOLAYM_SETCURRENTTIME = 75065;          // p1 notify, p3 double* -> 1
constexpr uint32_t KxOLAYM_REGISTERCHANGECALLBACK = 75066;  // p1 object, p2 method, p3 value -> record or 0
constexpr uint32_t KxOLAYM_FREECHANGECALLBACKS = 75067;     // -> layer
constexpr uint32_t KxOLAYM_CHORNOTIFICATION = 75068;        // -> 1
constexpr uint32_t KxOLAYM_SHOWMSG = 75069;                 // p3 text -> 1, 0 without a progress indicator
constexpr uint32_t KxOLAYM_REMOVEREFERENCES = 75070;        // p1, p2, p3 forwarded (storing subclass)
constexpr uint32_t KxOLAYM_RELEASESHAREDYIELDS = 75071;     // p3 registered object -> layer
constexpr uint32_t KxOLAYM_PURGEUNRESOLVED = 75072;         // (storing subclass)
constexpr uint32_t KxOLAYM_OPTRESOLV = 75073;               // forwarded -> resolver's answer or 0
constexpr uint32_t KxOLAYM_INVTAGCLOSE = 75074;             // forwarded -> resolver's answer or 0
constexpr uint32_t KxOLAYM_SETCURRENTFRAME = 75075;         // p3 int32 frame -> 1
constexpr uint32_t KxOLAYM_GETCURRENTFRAME = 75076;         // p3 int32* -> 1
constexpr uint32_t KxOLAYM_SELECTAFTERUNDO = 75077;         // p3 KxUndoStep* -> 1
constexpr uint32_t KxOLAYM_BEGINSELECTION = 75078;          // -> 1
constexpr uint32_t KxOLAYM_ENDSELECTION = 75079;            // -> 1
constexpr uint32_t KxOLAYM_SUSPENDYIELDS = 75080;           // p3 registered object -> layer
constexpr uint32_t KxOLAYM_RESUMEYIELDS = 75081;            // p3 registered object -> layer
constexpr uint32_t KxOLAYCM_REGISTEREXTENSION =
    75082;                                        // class; p1 extension class, p2 key, p3 layer class -> 1/0
constexpr uint32_t KxOLAYM_STARTOBJECT = 75083;   // p3 object entering -> 1
constexpr uint32_t KxOLAYM_STOPOBJECT = 75084;    // p3 object leaving -> 1
constexpr uint32_t KxOLAYM_FINDEXTENSION = 75085; // p3 key -> object or 0
constexpr uint32_t KxOLAYM_GETUNDOTIME = 75086;   // p1 redo side, p3 int32* -> 1 when the step exists
constexpr uint32_t KxOLAYM_CHECKPARENTSELECT = 75087; // p3 tags SenderObject, Param1 -> 0/1
constexpr uint32_t KxOLAYM_CLEARUNDO = 75088;         // -> layer
constexpr uint32_t KxOLAYM_DOASYNCSHARED = 75089;     // p1 object, p2 method, p3 tags -> executor or 0
constexpr uint32_t KxOLAYM_DOASYNCEXCLUSIVE = 75090;  // p1 object, p2 method, p3 tags -> executor or 0
constexpr uint32_t KxOLAYM_DOASYNC = 75091;           // p1 object, p2 method, p3 value -> executor or 0
constexpr uint32_t KxOLAYM_GETUNDOGROUP = 75092;      // p1 redo side, p3 int32* -> 1 when the step exists

// Change batches of the layer are the model's deferrals.
constexpr uint32_t KxMM_BEGINCHANGES = 6003; // the kernel's KxMM_BEGINDEFER
constexpr uint32_t KxMM_ENDCHANGES = 6004;   // the kernel's KxMM_ENDDEFER

constexpr uint32_t KxOLAYA_SelectList = 75500;          // G object
constexpr uint32_t KxOLAYA_UndoDepth = 75501;           // C/S/G int32, negative becomes 0
constexpr uint32_t KxOLAYA_CurrentUndos = 75502;        // G int32
constexpr uint32_t KxOLAYA_ClipBoard = 75503;           // C/S/G object, not referenced
constexpr uint32_t KxOLAYA_ClipClass = 75504;           // C/S/G int32
constexpr uint32_t KxOLAYA_ProgressIndicator = 75505;   // C/S/G object, referenced
constexpr uint32_t KxOLAYA_Method = 75506;              // tag of PERFORMONSELECTED: int32 method id
constexpr uint32_t KxOLAYA_Param1 = 75507;              // tag: 64-bit value
constexpr uint32_t KxOLAYA_Param2 = 75508;              // tag: 64-bit value
constexpr uint32_t KxOLAYA_Param3 = 75509;              // tag: 64-bit value
constexpr uint32_t KxOLAYA_YieldObj = 75510;            // tag of LOCKSHAREDYIELDS: object
constexpr uint32_t KxOLAYA_YieldMth = 75511;            // tag: int32 method sent when a writer waits
constexpr uint32_t KxOLAYA_UndoNotifyObj = 75512;       // C/S object told after each restore
constexpr uint32_t KxOLAYA_UndoNotifyMth = 75513;       // C/S int32
constexpr uint32_t KxOLAYA_CurrentRedos = 75514;        // G int32
constexpr uint32_t KxOLAYA_AddKeyResol = 75515;         // C/S double*, G double* written
constexpr uint32_t KxOLAYA_FindTagObj = 75516;          // C/S/G object: the resolver
constexpr uint32_t KxOLAYA_FindTagMth = 75517;          // C/S/G int32, stored only
constexpr uint32_t KxOLAYA_CurrentTime = 75518;         // C/S double*, G double* written
constexpr uint32_t KxOLAYA_Modified = 75519;            // C/S/G bool
constexpr uint32_t KxOLAYA_EndTime = 75520;             // C/S double*, G double* written
constexpr uint32_t KxOLAYA_DuplicateName = 75521;       // class S/G char* (79 characters)
constexpr uint32_t KxOLAYA_SecondDuplicateName = 75522; // class S/G char*: one "%d" (79 characters)
constexpr uint32_t KxOLAYA_RemoveReferencesMth = 75523; // C/S int32, stored only
constexpr uint32_t KxOLAYA_Open = 75524;                // C/S/G bool
constexpr uint32_t KxOLAYA_AsyncExecutor = 75525;       // C/S/G object, not referenced
constexpr uint32_t KxOLAYA_NoLocking = 75526;           // C/S/G bool, stored only
constexpr uint32_t KxOLAYA_DefaultUndoDepth = 75527;    // class S/G int32, default 5
constexpr uint32_t KxOLAYA_ChangeCount = 75528;         // G int32
constexpr uint32_t KxOLAYA_NoChangeCounting = 75529;    // C/S bool, G 16 or 0
constexpr uint32_t KxOLAYA_ChangeCallbacks = 75530;     // C/S bool, G 32 or 0
constexpr uint32_t KxOLAYA_NumObjects = 75531;          // G int32 (list layer)
constexpr uint32_t KxOLAYA_AnimRecord = 75532;          // C/S/G int32 (list layer)
constexpr uint32_t KxOLAYA_DeleteReferencesMth = 75533; // C/S int32, stored only
constexpr uint32_t KxOLAYA_UnitConverter = 75534;       // C/S/G object, referenced
constexpr uint32_t KxOLAYA_OptResolvMth = 75535;        // C/S int32: resolver method of look-ups
constexpr uint32_t KxOLAYA_OptResolvInvMth = 75536;     // C/S int32: resolver method dropping its cache
constexpr uint32_t KxOLAYA_ResumeMth = 75537;     // tag of LOCKSHAREDYIELDS: int32 method after the writer
constexpr uint32_t KxOLAYA_BeginEditHook = 75538; // class S/G void (*)(void* layer)
constexpr uint32_t KxOLAYA_EndEditHook = 75539;   // class S/G void (*)(void* layer)
constexpr uint32_t KxOLAYA_UndoGroup = 75540;     // C/S/G int32: group id given to new undo steps, 0 none

// ---- list layer ----
constexpr uint32_t KxCLID_LISTLAYER = 76;
constexpr int32_t KxLISLAY_VERSION = 2; // stored-format version

constexpr uint32_t KxLLAYM_OOENUM = 76000; // p3 tags TargetObject, TargetMethod, ... -> 0 stopped, else 1
constexpr uint32_t KxLLAYM_ENUM = 76001;   // p3 KxClipboardWalk-like record {fn, word, list} -> 0/1
constexpr uint32_t KxLLAYM_GETBYORDNUM = 76002;      // p3 position from 0 -> object or 0
constexpr uint32_t KxLLAYM_PERFORMONLIST = 76003;    // p1 no notice, p3 tags Method, Param1..3 -> layer
constexpr uint32_t KxLLAYM_ANIMRECORD = 76004;       // p3 int32 flag -> the previous flag
constexpr uint32_t KxLLAYM_SORTBYNAME = 76005;       // -> 1
constexpr uint32_t KxLLAYM_DELETEDUPLICATES = 76006; // -> layer

constexpr uint32_t KxLLAYA_ObjectClass = 76500;  // C/S int32: class of new objects, also the clip class
constexpr uint32_t KxLLAYA_MemberTag = 76501;    // C/S int32: attribute set to 1 in the layer, 0 outside
constexpr uint32_t KxLLAYA_InitObject = 76502;   // C/S object told of each new object
constexpr uint32_t KxLLAYA_InitMethod = 76503;   // C/S int32
constexpr uint32_t KxLLAYA_ObjectList = 76504;   // G KxList*
constexpr uint32_t KxLLAYA_CurrentLevel = 76505; // C/S/G object: where new objects go, or 0

// "RGOB": the chunk of one object of a list layer.
constexpr uint32_t KxLLAY_ObjectChunk = 0x424F4752;

// ---- primitive layer ----
constexpr uint32_t KxCLID_PRIMLAYER = 73;
constexpr int32_t KxPRILAY_VERSION = 6; // stored-format version

constexpr uint32_t KxPLAYM_OPENLEVEL = 73000;     // p3 recursive -> layer
constexpr uint32_t KxPLAYM_CUTPASTE = 73001;      // p3 target level -> layer
constexpr uint32_t KxPLAYM_CUTPASTE2 = 73002;     // p1 for KxOLAYM_PASTE2, p3 target level -> layer
constexpr uint32_t KxPLAYM_DELETEROOT = 73003;    // -> layer
constexpr uint32_t KxPLAYM_PERFORMONROOT = 73004; // p1 read-only, p3 tags Method, Param1..3 -> layer
constexpr uint32_t KxPLAYM_EDITOBJECTS = 73005;   // -> layer
constexpr uint32_t KxPLAYM_EDITING = 73006;       // -> editing flag
constexpr uint32_t KxPLAYM_WIRELOCK = 73007;      // -> layer
constexpr uint32_t KxPLAYM_WIRERELEASE = 73008;   // -> layer
// 73009, 73010: not handled by the primitive layer
constexpr uint32_t KxPLAYM_DELETECONDITIONAL = 73011; // -> layer
constexpr uint32_t KxPLAYM_EXPORT = 73012; // p1 selected only, p2 integer, p3 tags -> the export's answer
constexpr uint32_t KxPLAYM_MAKEINSTANCES = 73013; // p1 after, p2 level, p3 tags -> 1
constexpr uint32_t KxPLAYM_MAKEKEYFRAMES = 73014; // p3 tags -> layer
constexpr uint32_t KxPLAYM_RAWINSERT = 73015;     // p1 consider selection, p2 fixed space, p3 object -> layer
constexpr uint32_t KxPLAYM_CONCATENATE = 73016;   // p1 method, p2 delete -> layer or 0
constexpr uint32_t KxPLAYM_MAKESELECTEDCURRENTLEVEL = 73017; // -> layer
constexpr uint32_t KxPLAYM_COPYPASTE = 73018;                // -> 1/0
constexpr uint32_t KxPLAYM_TOGGLEEDITOBJECTS = 73019;        // -> layer
constexpr uint32_t KxPLAYM_MAKESELECTEDVIRTUALROOT = 73020;  // -> layer
constexpr uint32_t KxPLAYM_CALLSELECTEDINPAIRS = 73021;      // p1 method, p3 value -> last answer or 0
constexpr uint32_t KxPLAYM_SNAPTONEARESTSELECTED =
    73022; // p1 point, p2 nearest out, p3 24 bytes out -> object
constexpr uint32_t KxPLAYM_INSERTWITHFIXEDSPACE = 73023;  // p1 reference object, p3 object -> 1
constexpr uint32_t KxPLAYM_REPLACE = 73024;               // p1 receiver, p2 method, p3 value -> layer
constexpr uint32_t KxPLAYM_INSERTTOSELECTED = 73025;      // p3 object -> as REPLACE
constexpr uint32_t KxPLAYM_DROPTOLEVEL = 73026;           // p1 target, p3 object -> level
constexpr uint32_t KxPLAYM_GETEDITSTRING = 73027;         // p3 buffer -> 1
constexpr uint32_t KxPLAYM_ANIMRECORD = 73028;            // p3 new mode -> previous mode
constexpr uint32_t KxPLAYM_GETSELECTEDNAMESTRING = 73029; // p1 size, p3 buffer -> layer
constexpr uint32_t KxPLAYM_INSERTTO = 73030;              // p1 level, p2 fixed space, p3 object -> layer
constexpr uint32_t KxPLAYM_RAWINSERTAFTER = 73031; // p1 consider selection, p2 fixed space, p3 tags -> layer
constexpr uint32_t KxPLAYM_COLLECTTOLEVEL = 73032; // -> the new level or 0
constexpr uint32_t KxPLAYM_BEGININTERACTION = 73033;    // -> new depth
constexpr uint32_t KxPLAYM_ENDINTERACTION = 73034;      // -> new depth
constexpr uint32_t KxPLAYM_TRANSFORM = 73035;           // p3 KxMATRIX* -> 1
constexpr uint32_t KxPLAYM_GETOBJECTNAMESTRING = 73036; // p1 object, p2 size, p3 buffer -> layer
constexpr uint32_t KxPLAYM_SETONSELECTEDWIRES = 73037;  // p3 tags -> layer
constexpr uint32_t KxPLAYM_SETRELATIVESUBFLOATONSELECTEDWIRES =
    73038;                                               // p1 tag, p2 component 0..9, p3 double* -> layer
constexpr uint32_t KxPLAYM_SELECTCHILDREN = 73039;       // p1 keep relatives, p3 level -> layer or 0
constexpr uint32_t KxPLAYM_INVERTSELECTION = 73040;      // -> 1
constexpr uint32_t KxPLAYM_CHANGECHANNELBINDING = 73041; // p1 new binding, p3 channel name -> layer
constexpr uint32_t KxPLAYM_GETPARENTOFSELECTED = 73042;  // p3 fall-back -> level or 0
constexpr uint32_t KxPLAYM_GETSELECTED = 73043;          // p1 int32* count out, p3 object* out -> array or 0
constexpr uint32_t KxPLAYM_FREESELECTED = 73044;         // p1 count, p3 array -> 0
constexpr uint32_t KxPLAYM_CONSIDERSELECT = 73045;       // p3 object -> layer
constexpr uint32_t KxPLAYM_SETCURRENTFROMSELECTION = 73046; // -> level or 0
constexpr uint32_t KxPLAYM_BEGINMATEVALEXT = 73047;         // p1 level, p2 integer, p3 tags -> handle or 0
constexpr uint32_t KxPLAYM_ENDMATEVALEXT = 73048;           // p3 handle -> layer
constexpr uint32_t KxPLAYM_MATEVALOBJECT = 73049;           // p1 object, p2 tags -> 0, 1, 2 or -1
constexpr uint32_t KxPLAYCM_REGISTERTHREAD = 73050;         // class; p3 class id -> 1, 0 when full
constexpr uint32_t KxPLAYM_STARTSERVICES = 73051;           // -> 0
constexpr uint32_t KxPLAYM_STOPSERVICES = 73052;            // -> 0

// The fillet class and the message that tells a fillet an object was replaced by its key frame.
constexpr uint32_t KxCLID_FILLET = 234;
constexpr uint32_t KxFILLETM_REPLACEDBYKEYFRAME = 234000; // p1 old object, p3 key frame

constexpr uint32_t KxPLAYA_Root = 73500;              // G object
constexpr uint32_t KxPLAYA_CurrentLevel = 73501;      // C/S/G object
constexpr uint32_t KxPLAYA_AnimRecord = 73502;        // C/S int32*, G int32
constexpr uint32_t KxPLAYA_CurrentRGB = 73503;        // C/S/G double[3]*
constexpr uint32_t KxPLAYA_AutoSelect = 73504;        // tag of MAKEINSTANCES, MAKEKEYFRAMES: int32, default 0
constexpr uint32_t KxPLAYA_Recursive = 73505;         // tag of ENUMOBJECTS, ENUMSELECTLIST: int32, default 1
constexpr uint32_t KxPLAYA_Matrix = 73506;            // C/S KxMATRIX*, G KxMATRIX* of the stored matrix
constexpr uint32_t KxPLAYA_Volatile = 73507;          // C/S/G int32
constexpr uint32_t KxPLAYA_SelectMethod = 73508;      // C/S/G int32: 1 alone, 2 added, else none
constexpr uint32_t KxPLAYA_MaterialEvaluator = 73509; // C/S/G object, referenced
constexpr uint32_t KxPLAYA_MatEvalPrepareMth =
    73510; // class S: method ids sent to the wire material evaluator
constexpr uint32_t KxPLAYA_MatEvalReleaseMth = 73511;
constexpr uint32_t KxPLAYA_MatEvalEvaluateMth = 73512;
constexpr uint32_t KxPLAYA_MatEvalObjectMth = 73513;
constexpr uint32_t KxPLAYA_MatEvalPointMth = 73514;
constexpr uint32_t KxPLAYA_MatEvalLockMth = 73515;
constexpr uint32_t KxPLAYA_MatEvalUnlockMth = 73516;
constexpr uint32_t KxPLAYA_AfterThis = 73517;          // tag of RAWINSERTAFTER: object
constexpr uint32_t KxPLAYA_RootClid = 73518;           // C/S/G int32, default 143
constexpr uint32_t KxPLAYA_VirtualRoot = 73519;        // C/S/G object; G answers the root when none is set
constexpr uint32_t KxPLAYA_Materials = 73520;          // C/S/G object
constexpr uint32_t KxPLAYA_InsertThis = 73521;         // tag of RAWINSERTAFTER: object
constexpr uint32_t KxPLAYA_UserChannels = 73522;       // C/S/G object
constexpr uint32_t KxPLAYA_World = 73523;              // G object
constexpr uint32_t KxPLAYA_CurrentTag = 73524;         // C/S/G int32
constexpr uint32_t KxPLAYA_CurrentIndex = 73525;       // C/S/G int32
constexpr uint32_t KxPLAYA_DuplicateInstances = 73526; // tag of MAKEINSTANCES: int32, default 1

// ---- render-configuration layer ----
constexpr uint32_t KxCLID_RENDERCONFIGLAYER = 2833;
constexpr int32_t KxRENCONFLAY_VERSION = 1; // stored-format version

constexpr uint32_t KxRENCONFLAYA_CurrentConfig = 2833500; // C/S char* copied (255 characters), G char*

// ---- material layer ----
constexpr uint32_t KxCLID_MATERIALLAYER = 275;
constexpr uint32_t KxMATLAYERM_MATERIALCHANGED = 275000; // p1 member, p3 tag list of the change -> 1
constexpr uint32_t KxMATLAYERM_IGNORECHANGES = 275001;   // p1 count n, p3 uint32_t[n] attribute ids -> 1
constexpr uint32_t KxMATLAYERA_NotifyObj = 275500;       // C/S object told of member changes (not referenced)
constexpr uint32_t KxMATLAYERA_NotifyMth = 275501;       // C/S int32 method sent to it

// ---- special-effect layer ----
constexpr uint32_t KxCLID_SPECIALEFFECTLAYER = 293;

// ---- image layer ----
constexpr uint32_t KxCLID_IMAGELAYER = 1807;
constexpr int32_t KxIMGLAY_VERSION = 1;
constexpr uint32_t KxIMAGELAYERM_IMAGECHANGED = 1807000;   // p1 member, p3 tag list of the change -> 1
constexpr uint32_t KxIMAGELAYERM_IGNORECHANGES = 1807001;  // p1 count n, p3 uint32_t[n] attribute ids -> 1
constexpr uint32_t KxIMAGELAYERM_FINDBYFILENAME = 1807002; // p3 file name -> image or 0
constexpr uint32_t KxIMAGELAYERA_NotifyObj = 1807500; // C/S object told of member changes (not referenced)
constexpr uint32_t KxIMAGELAYERA_NotifyMth = 1807501; // C/S int32 method sent to it

// ---- view-model layer ----
constexpr uint32_t KxCLID_VIEWMODELLAYER = 1881;
constexpr int32_t KxVMODLAY_VERSION = 1;
constexpr uint32_t KxVMODLAYERM_AUTOSELECT = 1881000;      // p1 kind (0 3D, else 2D), p3 view model or 0 -> 1
constexpr uint32_t KxVMODLAYERM_MAKEUNIQUENAME = 1881001;  // p3 view model -> layer
constexpr uint32_t KxVMODLAYERM_FINDANY = 1881002;         // p3 Is2D value -> view model or 0
constexpr uint32_t KxVMODLAYERM_TOGGLEMULTIVIEW = 1881003; // -> layer
constexpr uint32_t KxVMODLAYERA_Active3DViewModel = 1881500; // C/S/G object
constexpr uint32_t KxVMODLAYERA_Active2DViewModel = 1881501; // C/S/G object
constexpr uint32_t KxVMODLAYERCA_Stored = 1881502;           // class S/G int32, stored only
constexpr uint32_t KxVMODLAYERA_MultiView = 1881503;         // C/S/G int32 0 or 1

// Attributes of the view model class (90) that the view-model layer reads and sets.
constexpr uint32_t KxVMODLAY_VModIs2D = 90608;      // the view model's KxVMODA_Is2D
constexpr uint32_t KxVMODLAY_VModViewCount = 90609; // its KxVMODA_ViewCount
constexpr uint32_t KxVMODLAY_VModActive = 90615;    // its KxVMODA_Active
