// Class, message and attribute ids of the materials and their nodes. Numbers are fixed
// forever: a method of class C is C*1000+n, an attribute C*1000+500+n. Never reuse one.
#pragma once

#include <cstdint>

#include "kx/kxshadeids.h"

// ---- class ids ----
constexpr uint32_t KxCLID_MATPROP = 45;
constexpr uint32_t KxCLID_VSL = 53;
constexpr uint32_t KxCLID_MPCONSTANT = 365;
constexpr uint32_t KxCLID_MPTEXTURE = 366;
constexpr uint32_t KxCLID_MPBUMP = 367;
constexpr uint32_t KxCLID_MPNOISE = 371;
constexpr uint32_t KxCLID_MPRANDOM = 373;
constexpr uint32_t KxCLID_MPCURVE = 375;
constexpr uint32_t KxCLID_MPLEVEL = 396;
constexpr uint32_t KxCLID_MPIF = 399;
constexpr uint32_t KxCLID_MPCOPY = 496;
constexpr uint32_t KxCLID_MPBITMAP = 586;
constexpr uint32_t KxCLID_MPWAVE = 601;
constexpr uint32_t KxCLID_MPPL = 626;
constexpr uint32_t KxCLID_MPOPERATION = 738;
constexpr uint32_t KxCLID_MPDIFFUSE = 786;
constexpr uint32_t KxCLID_MPSPECULAR = 787;
constexpr uint32_t KxCLID_MATERIALBASE = 792;
constexpr uint32_t KxCLID_MPPROCEDURE = 822;
constexpr uint32_t KxCLID_MPCALL = 824;
constexpr uint32_t KxCLID_MPPHASELEVEL = 846;
constexpr uint32_t KxCLID_MATERIALLIBRARY = 847;
constexpr uint32_t KxCLID_MPDERIVE = 854;
constexpr uint32_t KxCLID_MPROOTLEVEL = 1208;
constexpr uint32_t KxCLID_MPVARIABLE = 1224;
constexpr uint32_t KxCLID_LEVELMATERIAL = 1233;
constexpr uint32_t KxCLID_MPLINEAR = 1505;
constexpr uint32_t KxCLID_MPCELLNOISE = 1518;
constexpr uint32_t KxCLID_MPSHADOWMAP = 1542;
constexpr uint32_t KxCLID_MPRAYTRACER = 1549;
constexpr uint32_t KxCLID_MPEVALUATEMAPCOORDS = 1571;
constexpr uint32_t KxCLID_SDSFACEMATERIAL = 1801;
constexpr uint32_t KxCLID_MPCOMMENT = 2742;
constexpr uint32_t KxCLID_MPELSE = 2744;

// ---- class 45 ----
constexpr uint32_t KxMATPRPM_EXPORT = 45000; // args = the renderer (the render engine object, ; 1 at once when the node is dis
constexpr uint32_t KxMATPRPM_BEGINEXPORT = 45001; // p1 = the renderer, p2 = the render class id to create, args = further render tags ; resolv
constexpr uint32_t KxMATPRPM_ENDEXPORT = 45002; // p1 = the renderer ; sends the renderer KxFRM_ENDLIBOBJECT (no arguments); result its resul
constexpr uint32_t KxMATPRPM_NOTIFYCHANGE = 45003; // args = passed to the shader-changed method ; the change notice of ; result 1
constexpr uint32_t KxMATPRPM_VISIT = 45004; // p1 = the visitor object, p2 = a method id, args ; sends the visitor the method with p1 = t
constexpr uint32_t KxMATPRPM_UPDATENAME = 45005; // none ; rebuilds the generated name unless the name is custom; result 1
constexpr uint32_t KxMATPRPM_SETINPUTS = 45006; // args = tag list of KxMATPRPA_InputTypes, KxMATPRPA_InputChannels, KxMATPRPA_InputIdentifie
constexpr uint32_t KxMATPRPM_RENAMEPROP = 45007; // message
constexpr uint32_t KxMATPRPM_SETOUTPUT = 45008; // args = tag list of KxMATPRPA_OutputType, KxMATPRPA_OutputChannel, KxMATPRPA_OutputIdentifi
constexpr uint32_t KxMATPRPM_GETCHANNELNAME = 45009; // p1 = text buffer, args = tag list of one channel reference (all five tags) ; writes the re
constexpr uint32_t KxMATPRPM_RESOLVEPARAM = 45010; // p1 = levels up k, p2 = parameter index, args = offset d (1 = start) ; the stack slot of th
constexpr uint32_t KxMATPRPM_RESOLVEVARIABLE = 45011; // p1 = name, p2 = 0, args = offset d (1 = start) ; the stack slot of the public attribute or
constexpr uint32_t KxMATPRPM_GETSYMBOLICINPUTNAME = 45012; // p1 = text buffer, args = input index i (an integer) ; writes element i of the node's KxMAT
constexpr uint32_t KxMATPRPM_GETSYMBOLICOUTPUTNAME = 45013; // args = text buffer ; writes the node's KxMATPRPA_SymbolicOutputName when it gives one, els
constexpr uint32_t KxMATPRPM_SETINPUTSUBINDEX = 45014; // p1 = input index i, args = sub-index (an integer) ; when i is at least 0 and below the inp
constexpr uint32_t KxMATPRPM_MAKEUNIQUEIDS = 45015; // args = the root of a node tree T being brought into this node's tree ; gives the nodes of
constexpr uint32_t KxMATPRPM_GETUNIQUEID = 45016; // args = a node to leave out of the count, or null ; the lowest shader id not used in this n
constexpr uint32_t KxMATPRPM_MARKUNIQUEID = 45017; // p1 = a visited node, args = the walk record ; visitor method: 0 when p1 is the record's le
constexpr uint32_t KxMATPRPM_SETUNIQUEID = 45018; // p1 = a visited node, args = the walk record ; visitor method: when p1's shader id is 0 or
constexpr uint32_t KxMATPRPA_OutputType = 45500; // i32 ; stored; notice; shape ; i32
constexpr uint32_t KxMATPRPA_OutputChannel = 45501; // i32 ; stored; notice; shape ; i32
constexpr uint32_t KxMATPRPA_OutputIdentifier = 45502; // i32 ; stored; notice; shape ; i32
constexpr uint32_t KxMATPRPA_InputChannelCount = 45503; // i32 ; when different from the current count: resized; notice; shape; an equal
constexpr uint32_t KxMATPRPA_InputTypes = 45504; // pointer to n i32 ; copied into the existing array; shape ; pointer to the node's array
constexpr uint32_t KxMATPRPA_InputChannels = 45505; // pointer to n i32 ; copied in; shape ; pointer to the node's array
constexpr uint32_t KxMATPRPA_InputIdentifiers = 45506; // pointer to n i32 ; copied in; shape ; pointer to the node's array
constexpr uint32_t KxMATPRPA_AlsoChanges = 45507; // object ; stored ; object
constexpr uint32_t KxMATPRPA_AlsoChangesTag = 45508; // i32 ; stored ; i32
constexpr uint32_t KxMATPRPA_Phase = 45509; // — ; ignored ; the parent's KxMATPRPA_Phase when there is a parent, else the stored phase
constexpr uint32_t KxMATPRPA_Operation = 45510; // i16 ; stored; notice; shape ; i32
constexpr uint32_t KxMATPRPA_AntiAliasing = 45511; // pointer to f64 ; animatable (type 2); stored, below 0 becomes 0 and above 1000 becomes 100
constexpr uint32_t KxMATPRPA_TotalFrames = 45512; // i32 ; stored ; i32
constexpr uint32_t KxMATPRPA_CurrentFrame = 45513; // i32 ; stored, below 0 becomes 0 ; i32
constexpr uint32_t KxMATPRPA_NormalizeChannel = 45514; // boolean ; animatable (type 17); flag bit 0; notice ; i32 0 or 1
constexpr uint32_t KxMATPRPA_TransformToMatSpace = 45515; // boolean ; animatable (type 17); flag bit 1; notice ; i32 0 or 1
constexpr uint32_t KxMATPRPA_NumTags = 45516; // i16 ; stored ; i32
constexpr uint32_t KxMATPRPA_Tags = 45517; // pointer to the records ; stored (the node takes the array over) ; pointer
constexpr uint32_t KxMATPRPA_Parent = 45518; // object ; when different from the stored parent: the parent hook is called first (Algorithm
constexpr uint32_t KxMATPRPA_RenderLibraryBaseClid = 45519; // — ; passed on ; the parent's value when there is a parent, else 791 (KxCLID_FRMATBASE)
constexpr uint32_t KxMATPRPA_Name = 45520; // — ; passed on ; the class name (class attribute 502) of the node's class; subclasses answe
constexpr uint32_t KxMATPRPA_HasOutput = 45521; // i32 ; stored; shape ; i32
constexpr uint32_t KxMATPRPA_ChannelType = 45522; // attribute
constexpr uint32_t KxMATPRPA_ChannelClid = 45523; // attribute
constexpr uint32_t KxMATPRPA_ChannelIdentifier = 45524; // attribute
constexpr uint32_t KxMATPRPA_ShaderChangedMethod = 45525; // i32 ; stored ; i32
constexpr uint32_t KxMATPRPCA_ShowGeneral = 45526; // class attribute
constexpr uint32_t KxMATPRPCA_ShowInputChannels = 45527; // class attribute
constexpr uint32_t KxMATPRPCA_ShowTextureAntiAliasing = 45528; // class attribute
constexpr uint32_t KxMATPRPCA_ShowTransformToMatSpace = 45529; // class attribute
constexpr uint32_t KxMATPRPA_USamples = 45530; // i16 ; animatable (type 1); stored ; i32
constexpr uint32_t KxMATPRPA_VSamples = 45531; // i16 ; animatable (type 1); stored ; i32
constexpr uint32_t KxMATPRPA_AntiAliasingTreshold = 45532; // pointer to f64 ; animatable (type 2); stored, below 0 becomes 0; notice ; the f64
constexpr uint32_t KxMATPRPA_OutputName = 45533; // string ; when the pointer differs: old string freed, a copy kept; notice; shape ; the node
constexpr uint32_t KxMATPRPA_InputNames = 45534; // pointer to n strings ; each string whose pointer differs replaces the node's copy; shape ;
constexpr uint32_t KxMATPRPA_ChannelName = 45535; // attribute
constexpr uint32_t KxMATPRPA_SymbolicInputNames = 45536; // — ; passed on ; null (subclasses give an array of n texts)
constexpr uint32_t KxMATPRPA_SymbolicOutputName = 45537; // — ; passed on ; null (subclasses give a text)
constexpr uint32_t KxMATPRPCA_ToolTip = 45538; // the catalog text "ToolTip"; answered both as a class attribute (KxRM_GETCLATTR, 14.10
constexpr uint32_t KxMATPRPA_AlsoChangesAnimMth = 45539; // i32 ; stored ; i32
constexpr uint32_t KxMATPRPA_ShaderID = 45540; // i32 ; stored ; i32
constexpr uint32_t KxMATPRPA_HasCustomName = 45541; // boolean ; flag bit 3 ; i32 0 or 1
constexpr uint32_t KxMATPRPA_AlsoChangesPrepAnimMth = 45542; // i32 ; stored ; i32
constexpr uint32_t KxMATPRPA_ChannelSubIndex = 45543; // attribute
constexpr uint32_t KxMATPRPA_OutputSubIndex = 45544; // i32 ; stored; notice; shape ; i32
constexpr uint32_t KxMATPRPA_InputSubIndices = 45545; // pointer to n i32 ; copied in; shape ; pointer to the node's array
constexpr uint32_t KxMATPRPCA_ShowSubChannels = 45546; // class attribute
constexpr uint32_t KxMATPRPA_Disabled = 45547; // boolean ; animatable (type 17); flag bit 4; notice ; i32 0 or 1
constexpr uint32_t KxMATPRPCA_ParentHookClid = 45548; // class attribute
constexpr uint32_t KxMATPRPCA_ParentHookMethod = 45549; // class attribute
constexpr uint32_t KxMATPRPA_Tip = 45550; // string ; when the pointer differs: replaced by a copy; notice; shape ; the node's string

// ---- class 53 ----
constexpr uint32_t KxVSLM_ALLOCPROP = 53000; // p1 output identifier, p2 output channel class, args tags ; the new node, or 0
constexpr uint32_t KxVSLM_REMOVEPROP = 53001; // args node ; 1
constexpr uint32_t KxVSLM_ENUMPROPS = 53002; // p1 target object, p2 method id, args data ; see Enumeration
constexpr uint32_t KxVSLM_CHANGEPROPCLASS = 53003; // p2 old node, args tags ; the old node (detached), or 0
constexpr uint32_t KxVSLM_ADDPUBATTRSCB = 53004; // enumeration callback: p1 node ; appends the node's records; 1
constexpr uint32_t KxVSLCM_ADDPHASE = 53005; // p1 phase class id, args phase class name ; 1, or 0 with "Too many material phases"
constexpr uint32_t KxVSLM_INITIALIZEROOTSHADER = 53006; // 1, or 0 when no node could be made
constexpr uint32_t KxVSLM_CHECKPROP = 53007; // args node ; 1 
constexpr uint32_t KxVSLM_INSERTPROP = 53008; // p1 parent level or 0 (root), p2 position, args node ; the node
constexpr uint32_t KxVSLM_SETATTRSHOWSTATE = 53010; // p1 tag, p2 key, args show (as a value) ; 1, or 0 when memory runs out
constexpr uint32_t KxVSLM_GETATTRIBUTESHOWSTATE = 53011; // p1 tag, args key (as a value) ; 1 when the entry exists, else 0
constexpr uint32_t KxVSLM_SHADERCHANGED = 53012; // p1 node, args the node's changed tag list ; 1
constexpr uint32_t KxVSLM_SETATTRNAME = 53013; // p1 tag, p2 key, args name ; 1, or 0 without entry
constexpr uint32_t KxVSLM_GETATTRIBUTENAME = 53014; // p1 tag, args key ; the entry's name (owned by the material) or none
constexpr uint32_t KxVSLM_ADDSTACKITEMCB = 53015; // p1 item name, p2 default identifier, args tags ; adds a candidate
constexpr uint32_t KxVSLM_ADDCHANNEL = 53016; // p1 phase, p2 channel group index, args channel class (as a value) ; adds a candidate
constexpr uint32_t KxVSLM_UNLINKPROP = 53017; // args node ; 1
constexpr uint32_t KxVSLM_GETPHASELEVEL = 53018; // p1 find only, p2 insert at head, args phase class id (as a value) ; the phase level, or 0
constexpr uint32_t KxVSLM_ISOFPHASELEVEL = 53019; // enumeration callback ; see GETPHASELEVEL
constexpr uint32_t KxVSLM_SETATTRSHOWSTATEBYOBJ = 53020; // p1 node, p2 attribute tag, args show ; 1, or 0 when the node has no such published attribu
constexpr uint32_t KxVSLM_SETATTRNAMEBYOBJ = 53021; // p1 node, p2 attribute tag, args name ; as above
constexpr uint32_t KxVSLM_MAKENAME = 53022; // p1 buffer size, p2 node, args buffer ; 1, or 0 when the node's own name does not fit
constexpr uint32_t KxVSLM_FINDBYNAME = 53023; // args pattern ; the first matching node, or 0
constexpr uint32_t KxVSLM_MATCHNAME = 53024; // enumeration callback ; see FINDBYNAME
constexpr uint32_t KxVSLM_SETALSOCHANGESCB = 53025; // enumeration callback: p1 node ; sets the node's KxMATPRPA_AlsoChanges to this material; 1
constexpr uint32_t KxVSLM_ATTRCHANGEDCB = 53026; // p1 node, args attribute tag (as a value) ; see Forwarding
constexpr uint32_t KxVSLM_IDLEUPDATE = 53027; // args force flag (as a value) ; 1; see Deferred work
constexpr uint32_t KxVSLM_EXTFILESCB = 53028; // enumeration callback ; forwards KxTTM_ENUMEXTERNALFILES to the node; 1
constexpr uint32_t KxVSLM_PREPANIMCB = 53029; // p1 node, args tag list with KxTTA_AniTag ; see Forwarding
constexpr uint32_t KxVSLM_TTAGFORWARDCB = 53030; // enumeration callback ; forwards time-tag message 70057 to the node
constexpr uint32_t KxVSLM_SETATTRTOOLTIP = 53031; // p1 tag, p2 key, args tooltip ; 1, or 0 without entry
constexpr uint32_t KxVSLM_GETATTRIBUTETOOLTIP = 53032; // p1 tag, args key ; the entry's tooltip or none
constexpr uint32_t KxVSLM_GETATTRINDEX = 53033; // p1 tag, args key ; the entry's position, or 0 without entry
constexpr uint32_t KxVSLM_MOVEATTRTOTOP = 53034; // p1 tag, args key ; 1, or 0
constexpr uint32_t KxVSLM_MOVEATTRUP = 53035; // p1 tag, args key ; 1, or 0
constexpr uint32_t KxVSLM_MOVEATTRDOWN = 53036; // p1 tag, args key ; 1, or 0
constexpr uint32_t KxVSLM_MOVEATTRTOBOTTOM = 53037; // p1 tag, args key ; 1, or 0
constexpr uint32_t KxVSLM_SELECTCB = 53038; // enumeration callback: p1 node, args mode (as a value) ; see Selection
constexpr uint32_t KxVSLM_CHANNELENUMCB = 53039; // enumeration callback ; see ENUMCHANNELS
constexpr uint32_t KxVSLM_CHANNELRENAMECB = 53040; // enumeration callback ; see RENAMECHANNELREF
constexpr uint32_t KxVSLM_GETATTRPOS = 53041; // p1 tag, args key ; 1 first entry, 2 last entry, 0 other entry, -1 no entry
constexpr uint32_t KxVSLA_MatpropName = 53500; // string ; creation tag of ALLOCPROP and CHANGEPROPCLASS; accepted and ignored
constexpr uint32_t KxVSLA_MatpropPhase = 53501; // i32 ; ALLOCPROP: given to the new node as KxMATPRPA_Phase, default 489 (KxCLID_PHASESURFAC
constexpr uint32_t KxVSLA_MatpropClass = 53502; // i32 ; ALLOCPROP and CHANGEPROPCLASS: class id of the new node
constexpr uint32_t KxVSLA_MatpropParent = 53503; // object ; ALLOCPROP: parent level of the new node (none when absent)
constexpr uint32_t KxVSLA_RootShader = 53504; // object ; ; the root level
constexpr uint32_t KxVSLA_MatpropType = 53505; // i32 ; ALLOCPROP: output type of the new node
constexpr uint32_t KxVSLA_MatpropChannelName = 53506; // string ; ALLOCPROP: output name; default the class name of the node's class
constexpr uint32_t KxVSLA_ShowAdvanced = 53507; // i16 ; stored; changed {53507: value} ; as i32
constexpr uint32_t KxVSLA_CurrentLevel = 53508; // object ; the level's path name is made with MAKENAME (size 1023) and stored; changed {5350
constexpr uint32_t KxVSLA_VirtualRoot = 53509; // object ; as KxVSLA_CurrentLevel, own string; changed {53509: value} ; as KxVSLA_CurrentLev
constexpr uint32_t KxVSLA_SelectedShader = 53510; // object ; stored, then the selection of all nodes is made to agree (Selection, mode 0); cha
constexpr uint32_t KxVSLA_AlsoChangesObj = 53511; // object ; stored, no notification ; stored
constexpr uint32_t KxVSLA_AlsoChangesMth = 53512; // i32 ; stored, no notification ; stored
constexpr uint32_t KxVSLA_PrepareChangesMth = 53513; // i32 ; stored, no notification ; stored

// ---- class 365 ----
constexpr uint32_t KxMPCM_GETOUTPUTTYPE = 365000; // class message
constexpr uint32_t KxMPCA_Constant = 365500; // integer for T 1, else pointer to the doubles ; the integer ; one double ; four doubles ; t
constexpr uint32_t KxMPCA_ValueType = 365501; // class attribute
constexpr uint32_t KxMPCA_Float = 365502; // pointer to f64 ; the double truncated toward zero ; the double ; the double into component
constexpr uint32_t KxMPCA_Vector = 365503; // pointer to three f64 ; x truncated toward zero ; x ; x, y, z into components 0, 1, 2 (comp
constexpr uint32_t KxMPCA_Vector4 = 365504; // pointer to four f64 ; x truncated toward zero ; x ; all four ; x, y, z

// ---- class 366 ----
constexpr uint32_t KxMPTA_GradX = 366500; // attribute
constexpr uint32_t KxMPTA_GradY = 366501; // attribute
constexpr uint32_t KxMPTA_FlipX = 366502; // attribute
constexpr uint32_t KxMPTA_FlipY = 366503; // attribute
constexpr uint32_t KxMPTA_TileX = 366504; // integer ; low 16 bits stored
constexpr uint32_t KxMPTA_TileY = 366505; // attribute
constexpr uint32_t KxMPTA_EdgeX = 366506; // attribute
constexpr uint32_t KxMPTA_EdgeY = 366507; // attribute
constexpr uint32_t KxMPTA_BleedX = 366508; // attribute
constexpr uint32_t KxMPTA_BleedY = 366509; // attribute
constexpr uint32_t KxMPTA_SmoothRadius = 366510; // pointer to f64 ; stored; a negative value becomes 0
constexpr uint32_t KxMPTA_MipMapAA = 366511; // pointer to f64 ; stored; a negative value becomes 0

// ---- class 367 ----
constexpr uint32_t KxMPBA_FlipX = 367500; // integer ; low 16 bits stored
constexpr uint32_t KxMPBA_FlipY = 367501; // attribute
constexpr uint32_t KxMPBA_TileX = 367502; // attribute
constexpr uint32_t KxMPBA_TileY = 367503; // attribute
constexpr uint32_t KxMPBA_Height = 367504; // pointer to f64 ; stored
constexpr uint32_t KxMPBA_Interpolation = 367505; // integer ; low 16 bits, then kept in 0..3 (below 0 becomes 0, above 3 becomes 3)
constexpr uint32_t KxMPBA_Channel = 367506; // text (image channel name) ; remembered for the binding step
constexpr uint32_t KxMPBA_SubChannel = 367507; // text (image sub-channel name) ; remembered for the binding step
constexpr uint32_t KxMPBA_ComputeHeight = 367508; // attribute
constexpr uint32_t KxMPBA_BleedX = 367509; // attribute
constexpr uint32_t KxMPBA_BleedY = 367510; // attribute
constexpr uint32_t KxMPBA_SmoothRadius = 367511; // pointer to f64 ; stored; a negative value becomes 0

// ---- class 371 ----
constexpr uint32_t KxMPNOISEA_Dimensions = 371500; // pointer to f64 ; stored, then clamped to 0..5
constexpr uint32_t KxMPNOISEA_Octaves = 371501; // i32 ; stored, then clamped to 1..8
constexpr uint32_t KxMPNOISEA_Amplitude = 371502; // pointer to f64 ; stored
constexpr uint32_t KxMPNOISEA_Base = 371503; // pointer to f64 ; stored
constexpr uint32_t KxMPNOISEA_1D = 371504; // boolean (non-zero sets) ; flag bit 0
constexpr uint32_t KxMPNOISEA_Smooth = 371505; // boolean ; flag bit 1
constexpr uint32_t KxMPNOISEA_4DInput = 371506; // boolean ; flag bit 2; changes the node's inputs (see Algorithms)
constexpr uint32_t KxMPNOISEA_Centered = 371507; // boolean ; flag bit 3
constexpr uint32_t KxMPNOISEA_Density = 371508; // pointer to three f64 ; copied

// ---- class 373 ----
constexpr uint32_t KxMPRANDOMA_Density = 373500; // pointer to f64 ; stored, then clamped to 0..1
constexpr uint32_t KxMPRANDOMA_Amplitude = 373501; // pointer to f64 ; stored
constexpr uint32_t KxMPRANDOMA_Base = 373502; // pointer to f64 ; stored
constexpr uint32_t KxMPRANDOMA_1D = 373503; // boolean ; flag bit 0
constexpr uint32_t KxMPRANDOMA_Centered = 373504; // boolean ; flag bit 1

// ---- class 375 ----
constexpr uint32_t KxMPCURVM_CURVECHANGED = 375000; // message
constexpr uint32_t KxMPCURVM_CURVEPREPARE = 375001; // message
constexpr uint32_t KxMPCURVA_Curve = 375500; // passed on ; the curve object
constexpr uint32_t KxMPCURVA_CurveCount = 375501; // passed on ; passed on (not answered by the class)
constexpr uint32_t KxMPCURVA_Points0 = 375502; // attribute
constexpr uint32_t KxMPCURVA_Points1 = 375503; // 0x82, 0 ; KxMPCURVA_PointCount1, KxMPCURVA_PointSize, KxMPCURVA_PointSelection1
constexpr uint32_t KxMPCURVA_Points2 = 375504; // 0x82, 0 ; KxMPCURVA_PointCount2, KxMPCURVA_PointSize, KxMPCURVA_PointSelection2
constexpr uint32_t KxMPCURVA_Points3 = 375505; // 0x82, 0 ; KxMPCURVA_PointCount3, KxMPCURVA_PointSize, KxMPCURVA_PointSelection3
constexpr uint32_t KxMPCURVA_PointCount0 = 375506; // attribute
constexpr uint32_t KxMPCURVA_PointCount1 = 375507; // attribute
constexpr uint32_t KxMPCURVA_PointCount2 = 375508; // attribute
constexpr uint32_t KxMPCURVA_PointCount3 = 375509; // attribute
constexpr uint32_t KxMPCURVA_PointSize = 375510; // passed on ; 24
constexpr uint32_t KxMPCURVA_PointSelection0 = 375511; // attribute
constexpr uint32_t KxMPCURVA_PointSelection1 = 375512; // attribute
constexpr uint32_t KxMPCURVA_PointSelection2 = 375513; // attribute
constexpr uint32_t KxMPCURVA_PointSelection3 = 375514; // attribute

// ---- class 396 ----
constexpr uint32_t KxMPLEVM__WAS_ENUMVARIABLES = 396000; // message
constexpr uint32_t KxMPLEVM__WAS_NEWVARIABLE = 396001; // message
constexpr uint32_t KxMPLEVM__WAS_DELVARIABLE = 396002; // message
constexpr uint32_t KxMPLEVM__WAS_RENAMEVARIABLE = 396003; // message
constexpr uint32_t KxMPLEVM__WAS_SETVARIABLETYPE = 396004; // message
constexpr uint32_t KxMPLEVM__WAS_GETVARIABLETYPE = 396005; // message
constexpr uint32_t KxMPLEVM_ENUMSTACKITEMS = 396006; // p1 = target object, p2 = method id, args = {KxMPLEVA_StackCallDepth: depth (default 0), Kx
constexpr uint32_t KxMPLEVM_INSERTPROP = 396007; // p1 = position (null: at the end; the level itself: at the front; a child: after that child
constexpr uint32_t KxMPLEVCM_SETPARENT = 396008; // class message: p1 = old parent, p2 = new parent, args = the node ; KxRM_REF the node; when
constexpr uint32_t KxMPLEVM_INSERT = 396009; // p1 (passed on, 0 from KxMPLEVM_INSERTPROP), p2 = the child after which to insert (null: at
constexpr uint32_t KxMPLEVM_ADDHEAD = 396010; // args = the node ; attaches it, sends it KxRM_ADDHEAD with args = the children list, then K
constexpr uint32_t KxMPLEVM_ADDTAIL = 396011; // args = the node ; the same with KxRM_ADDTAIL
constexpr uint32_t KxMPLEVM_REMOVE = 396012; // args = the node ; when the node's KxMATPRPA_Parent is not this level: reports "Removing le
constexpr uint32_t KxMPLEVA_Children = 396500; // passed on ; the address of the children list
constexpr uint32_t KxMPLEVA_Variables = 396501; // ignored ; passed on
constexpr uint32_t KxMPLEVA_StackTotalCount = 396502; // passed on ; i32: the node's KxMATPRPA_InputChannelCount + its KxMPLEVA_PublicAttrCount + n
constexpr uint32_t KxMPLEVA_StackCallDepth = 396503; // passed on ; passed on (used only in the tags of KxMPLEVM_ENUMSTACKITEMS)
constexpr uint32_t KxMPLEVA_StackLocalCount = 396504; // passed on ; i32: number of variable children
constexpr uint32_t KxMPLEVA_Open = 396505; // flag bit 0; outside creation sends itself KxMM_CHANGED {396505: the value}; not passed on
constexpr uint32_t KxMPLEVA_StackLocalInitValues = 396506; // passed on ; fills the caller's array (pointer in the tag item) with one vector of three do
constexpr uint32_t KxMPLEVA_EvaluateSuper = 396507; // passed on ; i32 0 (subclasses answer 1 to be rendered even without children)
constexpr uint32_t KxMPLEVA_PublicAttrCount = 396508; // passed on ; i32 0 (subclasses with public attributes answer their count)
constexpr uint32_t KxMPLEVA_PublicAttrChannels = 396509; // passed on ; null (subclasses: array of channel class ids)
constexpr uint32_t KxMPLEVA_PublicAttrNames = 396510; // passed on ; null (subclasses: array of names)
constexpr uint32_t KxMPLEVA_InitVarCount = 396511; // passed on ; i32: number of variable children whose KxMPVARA_Initialize is set

// ---- class 399 ----
constexpr uint32_t KxMPIFA_Condition1 = 399500; // attribute
constexpr uint32_t KxMPIFA_Condition2 = 399501; // 0 to 4 ; as Condition1
constexpr uint32_t KxMPIFA_Condition3 = 399502; // 0 to 4 ; as Condition1
constexpr uint32_t KxMPIFA_Min1 = 399503; // attribute
constexpr uint32_t KxMPIFA_Min2 = 399504; // attribute
constexpr uint32_t KxMPIFA_Min3 = 399505; // attribute
constexpr uint32_t KxMPIFA_Max1 = 399506; // attribute
constexpr uint32_t KxMPIFA_Max2 = 399507; // attribute
constexpr uint32_t KxMPIFA_Max3 = 399508; // attribute
constexpr uint32_t KxMPIFA_Type = 399509; // attribute
constexpr uint32_t KxMPIFA_CombineOperation = 399510; // attribute

// ---- class 496 ----
constexpr uint32_t KxMPCOPYA_Remap1 = 496500; // stores the value (no check), then KxMM_CHANGED (6002) with the tag and value ; the entry
constexpr uint32_t KxMPCOPYA_Remap2 = 496501; // as above ; as above
constexpr uint32_t KxMPCOPYA_Remap3 = 496502; // as above ; as above

// ---- class 586 ----
constexpr uint32_t KxMPBMM_UPDATEBINDING = 586000; // message
constexpr uint32_t KxMPBMM_AUTOINDEXRANGE = 586001; // message
constexpr uint32_t KxMPBMA_BaseIndex = 586500; // i32 ; animated, type 1; stored, a negative value becomes 0; index dirty
constexpr uint32_t KxMPBMA_TileAnimation = 586501; // boolean ; animated, type 17; flag bit 0; index dirty
constexpr uint32_t KxMPBMA_FlipAnimation = 586502; // attribute
constexpr uint32_t KxMPBMA_ReverseAnimation = 586503; // attribute
constexpr uint32_t KxMPBMA_Image = 586504; // object ; not stored; passed on alone (not in creation mode)
constexpr uint32_t KxMPBMA_NumFrames = 586505; // i32 ; animated, type 1; stored, a value below 1 becomes 1; index dirty
constexpr uint32_t KxMPBMA_FormatType = 586506; // i32 ; stored; when it is 0 the pattern is remade from the digit count (see Algorithms); fo
constexpr uint32_t KxMPBMA_FormatDigits = 586507; // i32 ; stored, kept in 1..10; when the format type is 0 the pattern is remade; format chang
constexpr uint32_t KxMPBMA_Format = 586508; // string ; at most 255 characters copied (cut there); format changed
constexpr uint32_t KxMPBMA_AnimationType = 586509; // i32 ; ignored
constexpr uint32_t KxMPBMA_BindingObject = 586510; // object ; not stored; only KxMM_CHANGED
constexpr uint32_t KxMPBMA_ImageName = 586511; // string ; ignored when the value equals the current image name and an image object is held
constexpr uint32_t KxMPBMA_ImageIndex = 586512; // i32 ; stored only when the texture animation is 2 (then as an animated attribute of type 1
constexpr uint32_t KxMPBMA_TextureAnimation = 586513; // i32 ; animated, type 1; stored; index dirty
constexpr uint32_t KxMPBMA_RealName = 586514; // string ; not stored; passed on alone (not in creation mode)
constexpr uint32_t KxMPBMA_OpenSilently = 586515; // boolean ; flag bit 4
constexpr uint32_t KxMPBMA_RenderAlways = 586516; // boolean ; flag bit 5

// ---- class 601 ----
constexpr uint32_t KxMPWAVEA_Amplitude = 601500; // attribute
constexpr uint32_t KxMPWAVEA_Base = 601501; // attribute
constexpr uint32_t KxMPWAVEA_1D = 601502; // attribute
constexpr uint32_t KxMPWAVEA_Centered = 601503; // attribute

// ---- class 626 ----
constexpr uint32_t KxMPPLA_Buffer = 626500; // string ; create, set, get ; the program text; set copies the given string (a null value le
constexpr uint32_t KxMPPLA_LanguageClid = 626501; // 32-bit class id ; create, set, get ; the language class

// ---- class 738 ----
constexpr uint32_t KxMPOPERA_Operation = 738500; // operation code (see Algorithms) ; operation code

// ---- class 787 ----
constexpr uint32_t KxMPSPEA_Sharpness = 787500; // attribute
constexpr uint32_t KxMPSPEA_Brightness = 787501; // attribute

// ---- class 792 ----
constexpr uint32_t KxMATBASEM_RENDER = 792000; // args = {KxMATBASEA_Renderer: renderer, KxMATBASEA_ActiveNames: list of names or null, KxMA
constexpr uint32_t KxMATBASEM_BEGINRENDER = 792001; // p1 = renderer, p2 = render class id (0 gives KxCLID_FRMAT 421), args = further tags ; send
constexpr uint32_t KxMATBASEM_ENDRENDER = 792002; // p1 = renderer ; sends the renderer KxFRM_ENDLIBOBJECT; result its result
constexpr uint32_t KxMATBASEM_FINDOBJBYNAME = 792003; // args = a material name ; when a name resolver object and method are set, result the resolv
constexpr uint32_t KxMATBASEM_FINDCHILDBYNAME = 792004; // args = a material name ; 0 (no material contains others); subclasses that contain material
constexpr uint32_t KxMATBASECM_REGISTERMAPPINGTYPE = 792009; // class message: p1 = mapping class id, args = name ; registers the mapping type (Algorithms
constexpr uint32_t KxMATBASEM_SETPREVIEWIMAGENOUPDATE = 792010; // args = image ; replaces the preview image (the old one KxRM_UNREF, the new one KxRM_REF) w
constexpr uint32_t KxMATBASEM_ENUMCHANNELS = 792011; // p1 callback object, p2 method id, args user data ; 1, or 0 when a callback stopped
constexpr uint32_t KxMATBASEM_RENAMECHANNELREF = 792012; // p1 old name, args new name ; 1, or 0
constexpr uint32_t KxMATBASEA_Renderer = 792500; // attribute
constexpr uint32_t KxMATBASEA_PreviewImage = 792501; // the old image is sent KxRM_UNREF, the new one stored and sent KxRM_REF; notice ; the image
constexpr uint32_t KxMATBASEA_AlsoChangesObj = 792502; // stored ; the object
constexpr uint32_t KxMATBASEA_ShowPreview = 792503; // passed on ; i32 1
constexpr uint32_t KxMATBASEA_FindMatByNameObj = 792504; // stored ; passed on
constexpr uint32_t KxMATBASEA_FindMatByNameMethod = 792505; // stored ; passed on
constexpr uint32_t KxMATBASEA_PreviewProject = 792506; // old string freed, a copy kept; notice ; the string
constexpr uint32_t KxMATBASEA_Mappable = 792507; // passed on ; i32 1
constexpr uint32_t KxMATBASEA_Keyframer = 792508; // stored ; the pointer
constexpr uint32_t KxMATBASEA_AniTag = 792509; // attribute
constexpr uint32_t KxMATBASEA_AniTagIsAngle = 792511; // attribute
constexpr uint32_t KxMATBASEA_PreferredMapping = 792512; // stored; notice ; i32
constexpr uint32_t KxMATBASEA_MapFixedSize = 792513; // flag bit 1; notice ; i32 0 or 1
constexpr uint32_t KxMATBASEA_MapFixedProportions = 792514; // flag bit 2; notice ; i32 0 or 1
constexpr uint32_t KxMATBASECA_MappingTypeClids = 792515; // class attribute
constexpr uint32_t KxMATBASECA_MappingTypeNames = 792516; // class attribute
constexpr uint32_t KxMATBASECA_MappingTypeCount = 792517; // class attribute
constexpr uint32_t KxMATBASEA_NotUsed = 792518; // flag bit 3; no notice ; i32 0 or 1
constexpr uint32_t KxMATBASECA_ChangedMethod = 792519; // class attribute
constexpr uint32_t KxMATBASEA_ActiveNames = 792520; // attribute
constexpr uint32_t KxMATBASEA_PreferredPriority = 792521; // stored; notice ; i32
constexpr uint32_t KxMATBASEA_RenderAll = 792522; // attribute
constexpr uint32_t KxMATBASEA_Disabled = 792523; // announced with KxTTM_PREPANIMTAG {KxTTA_AniTag: 792523, KxTTA_AniTagType: 17}; flag bit 4;

// ---- class 822 ----
constexpr uint32_t KxMPPROCM_ENUMPARAMETERS = 822000; // class message
constexpr uint32_t KxMPPROCM_NEWPARAMETER = 822001; // class message
constexpr uint32_t KxMPPROCM_DELPARAMETER = 822002; // class message
constexpr uint32_t KxMPPROCM_RENAMEPARAMETER = 822003; // class message
constexpr uint32_t KxMPPROCM_SETPARAMETERTYPE = 822004; // class message
constexpr uint32_t KxMPPROCM_GETPARAMETERTYPE = 822005; // class message
constexpr uint32_t KxMATPRPM_UPDATECHILDRENCALLBACK = 822006; // message
constexpr uint32_t KxMPPROCA_Parameters = 822500; // ignored ; the parameter list (the procedure's own; read only)
constexpr uint32_t KxMPPROCA_CallName = 822501; // copies the string into the call name (null gives an empty name) and rebuilds the generated
constexpr uint32_t KxMPPROCA_StackParamCount = 822502; // – ; the number of parameters

// ---- class 824 ----
constexpr uint32_t KxMPCALLA_ProcedureName = 824500; // attribute

// ---- class 846 ----
constexpr uint32_t KxMPPHLEM_PHASECALLBACK = 846000; // answered with the object it was sent to; it has no other effect that any part of the syste

// ---- class 847 ----
constexpr uint32_t KxMATLIBM_ADDSTACKITEMCB = 847000; // message

// ---- class 854 ----
constexpr uint32_t KxMPDERA_Option = 854500; // attribute

// ---- class 1224 ----
constexpr uint32_t KxMPVARA_Clid = 1224500; // stores the type (any value is accepted; only 430, 431 and 432 have meaning) ; the type
constexpr uint32_t KxMPVARA_Name = 1224501; // replaces the name with a copy of the given string and sets the base's output name to it (K
constexpr uint32_t KxMPVARA_Initialize = 1224502; // sets or clears flags bit 0 and sets the base attribute KxMATPRPA_HasOutput to the same tru
constexpr uint32_t KxMPVARA_InitialValue = 1224503; // value given as a pointer: vector and colour variables copy three doubles from it, float va
constexpr uint32_t KxMPVARA_RenderInitAsConstant = 1224504; // sets or clears flags bit 1 ; flags bit 1 (non-zero when set)
constexpr uint32_t KxMPVARA_Float = 1224505; // value is a pointer to one double: vector and colour variables set all three components to
constexpr uint32_t KxMPVARA_Vector = 1224506; // as KxMPVARA_InitialValue ; vector and colour: three doubles; float: the float value repeat

// ---- class 1233 ----
constexpr uint32_t KxLEVELMATM_ADDNAME = 1233000; // args = name ; appends an entry with a copy of the name; KxMM_CHANGED {KxLEVELMATA_List: 0}
constexpr uint32_t KxLEVELMATM_ADDNAMEINDEXED = 1233001; // p1 = index, args = name ; index −1: the entry goes first; otherwise it goes right after th
constexpr uint32_t KxLEVELMATM_REMOVEINDEXED = 1233002; // args = index (an integer) ; removes and frees the entry at that position when it exists, w
constexpr uint32_t KxLEVELMATM_REMOVENAMED = 1233003; // args = name ; removes and frees the first entry equal to the name when there is one, with
constexpr uint32_t KxLEVELMATM_CHECKNAMES = 1233004; // args = the material's new name ; disables and enables entries for the new name (Algorithms
constexpr uint32_t KxLEVELMATA_List = 1233500; // attribute

// ---- class 1505 ----
constexpr uint32_t KxMPLINA_K = 1505500; // as the value type: pointer to one f64 (float), or pointer to three f64 (colour, vector) ;
constexpr uint32_t KxMPLINA_C = 1505501; // likewise ; translate
constexpr uint32_t KxMPLINA_ValueType = 1505502; // attribute
constexpr uint32_t KxMPLINA_KF = 1505503; // pointer to f64 ; first component of scale
constexpr uint32_t KxMPLINA_KRGB = 1505504; // pointer to three f64 (colour) ; scale
constexpr uint32_t KxMPLINA_KV = 1505505; // pointer to three f64 (vector) ; scale
constexpr uint32_t KxMPLINA_CF = 1505506; // pointer to f64 ; first component of translate
constexpr uint32_t KxMPLINA_CRGB = 1505507; // pointer to three f64 ; translate
constexpr uint32_t KxMPLINA_CV = 1505508; // pointer to three f64 ; translate

// ---- class 1518 ----
constexpr uint32_t KxMPCNA_Dimensions = 1518500; // attribute
constexpr uint32_t KxMPCNA_Octaves = 1518501; // attribute
constexpr uint32_t KxMPCNA_Amplitude = 1518502; // attribute
constexpr uint32_t KxMPCNA_Base = 1518503; // attribute
constexpr uint32_t KxMPCNA_1D = 1518504; // attribute
constexpr uint32_t KxMPCNA_Additive = 1518505; // attribute
constexpr uint32_t KxMPCNA_Degree = 1518506; // attribute
constexpr uint32_t KxMPCNA_AmplitudeVariation = 1518507; // attribute
constexpr uint32_t KxMPCNA_SupportVariation = 1518508; // attribute
constexpr uint32_t KxMPCNA_Support = 1518509; // attribute
constexpr uint32_t KxMPCNA_PositionVariation = 1518510; // attribute
constexpr uint32_t KxMPCNA_Shape = 1518511; // attribute
constexpr uint32_t KxMPCNA_SymmetryVariation = 1518512; // attribute
constexpr uint32_t KxMPCNA_4DInput = 1518513; // attribute
constexpr uint32_t KxMPCNA_Centered = 1518514; // attribute
constexpr uint32_t KxMPCNA_Density = 1518515; // attribute

// ---- class 1542 ----
constexpr uint32_t KxMPSMM_ENUMCHANNEL = 1542000; // message
constexpr uint32_t KxMPSMA_DistanceChannel = 1542500; // text ; copied when not null (at most 255 characters)
constexpr uint32_t KxMPSMA_TransparencyChannel = 1542501; // text ; copied when not null (at most 255 characters)
constexpr uint32_t KxMPSMA_Size = 1542502; // pointer to f64 ; stored; a negative value becomes 0
constexpr uint32_t KxMPSMA_MapAngle = 1542503; // pointer to f64 ; stored; a negative value becomes 0
constexpr uint32_t KxMPSMA_IdChannel = 1542504; // text ; copied when not null (at most 255 characters)

// ---- class 1549 ----
constexpr uint32_t KxMPRAYA_Randomness = 1549500; // attribute
constexpr uint32_t KxMPRAYA_RayCount = 1549501; // attribute
constexpr uint32_t KxMPRAYA_NormalSide = 1549502; // attribute
constexpr uint32_t KxMPRAYA_WeightByAngle = 1549503; // attribute
constexpr uint32_t KxMPRAYA_TraceMode = 1549504; // attribute

// ---- names the materials use for render-side attributes ----
constexpr uint32_t KxRMPA_USamples = KxRMPA_AntiAliasSamplesX;
constexpr uint32_t KxRMPA_VSamples = KxRMPA_AntiAliasSamplesY;
constexpr uint32_t KxFRMATLEVELA_NameList = KxFRMALEA_Materials;

// ---- class 738, class attributes ----
constexpr uint32_t KxMPOPERCA_Codes = 738501; // const int32_t*: the 41 operation codes in menu order
constexpr uint32_t KxMPOPERCA_Names = 738502; // const char* const*: the names, parallel to the codes, null-terminated

// ---- post-effect models (1211, 220, 296) ----
constexpr uint32_t KxCLID_POSTEFFECTMODEL = 1211;        // kxpostef
constexpr uint32_t KxCLID_POSTIMAGEEFFECTMODEL = 220;    // kxpostim
constexpr uint32_t KxCLID_POSTPARTICLEEFFECTMODEL = 296; // kxpostpm
constexpr uint32_t KxPEFMM_RENDER = 1211000;             // args tags with KxPEFMA_RenderingEngine -> result of END
constexpr uint32_t KxPEFMM_RENDERBEGIN = 1211001;        // p1 engine, p2 render class (0: the class's own), args tags
constexpr uint32_t KxPEFMM_RENDEREND = 1211002;          // args the engine -> the engine's result
constexpr uint32_t KxPEFMM_ENUMCHANNELS = 1211003;       // p1 receiver, p2 method, args tags -> 1, 0 when stopped
constexpr uint32_t KxPEFMM_RENAMECHANNELREF = 1211004;   // p1 old name, args new name -> 1
constexpr uint32_t KxPEFMA_RenderingEngine = 1211500;    // object; argument of KxPEFMM_RENDER only
constexpr uint32_t KxPEFMA_RenderBaseClass = 1211501;    // i32; 0 means the family's default
constexpr uint32_t KxPIEMM_FINDOBJBYNAME = 220000;       // args name -> effect or 0
constexpr uint32_t KxPIEMM_FINDCHILDBYNAME = 220001;     // args name -> 0 (combinations answer)
constexpr uint32_t KxPIEMCM_REGISTERAUTOEFFECT = 220002; // class message; args class id -> 1, 0 out of memory
constexpr uint32_t KxPIEMA_FindEffectByNameObj = 220500; // object, not counted; settable only
constexpr uint32_t KxPIEMA_FindEffectByNameMethod = 220501; // i32; settable only
constexpr uint32_t KxPIEMA_AutoEffectCount = 220502;     // class attribute: i32
constexpr uint32_t KxPIEMA_AutoEffects = 220503;         // class attribute: const int32_t*

// ---- lens flare model (381) ----
constexpr uint32_t KxCLID_LENSFLAREMODEL = 381;     // kxlensf
constexpr uint32_t KxLFMA_CentralColor = 381500;    // double[3]*, copied
constexpr uint32_t KxLFMA_CentralEdgeColor = 381501; // double[3]*, copied
constexpr uint32_t KxLFMA_CentralSize = 381502;     // double*
constexpr uint32_t KxLFMA_SubFlares = 381503;       // i32
constexpr uint32_t KxLFMA_SubBrg = 381504;          // double*
constexpr uint32_t KxLFMA_SubRndSeed = 381505;      // i32
constexpr uint32_t KxLFMA_SubSize = 381506;         // double*
constexpr uint32_t KxLFMA_StarColor = 381507;       // double[3]*
constexpr uint32_t KxLFMA_StarEndColor = 381508;    // double[3]*
constexpr uint32_t KxLFMA_StarSize = 381509;        // double*
constexpr uint32_t KxLFMA_StarAngle = 381510;       // double*
constexpr uint32_t KxLFMA_StarThick = 381511;       // double*
constexpr uint32_t KxLFMA_StarCnt = 381512;         // i32
constexpr uint32_t KxLFMA_RndColor = 381513;        // double[3]*
constexpr uint32_t KxLFMA_RndEndColor = 381514;     // double[3]*
constexpr uint32_t KxLFMA_RndSize = 381515;         // double*
constexpr uint32_t KxLFMA_RndThick = 381516;        // double*
constexpr uint32_t KxLFMA_RndCnt = 381517;          // i32
constexpr uint32_t KxLFMA_RndSpeed = 381518;        // double*
constexpr uint32_t KxLFMA_RingSize = 381519;        // double*
constexpr uint32_t KxLFMA_RingThick = 381520;       // double*
constexpr uint32_t KxLFMA_RingColor = 381521;       // double[3]*
constexpr uint32_t KxLFMA_RndAngle = 381522;        // double*; stored from data version 1

// ---- image flare model (712) ----
constexpr uint32_t KxCLID_IMAGEFLAREMODEL = 712;           // kximflmd
constexpr uint32_t KxIMFLMA_LensFlare = 712500;            // lens flare model, counted
constexpr uint32_t KxIMFLMA_BrightnessTrigger = 712501;    // double*
constexpr uint32_t KxIMFLMA_FlareCnt = 712502;             // i32, at least 1
constexpr uint32_t KxIMFLMA_Channel = 712503;              // text, copied; null for none

// ---- depth-of-field model (735) ----
constexpr uint32_t KxCLID_DOFMODEL = 735;                 // kxdofmd
constexpr uint32_t KxDOFMA_Size = 735500;                 // double*, 1e-8 to 2
constexpr uint32_t KxDOFMA_Scale = 735501;                // double*, at least 1e-8
constexpr uint32_t KxDOFMA_Distance = 735502;             // double*, at least 1e-8
constexpr uint32_t KxDOFMA_SettingsFromCamera = 735503;   // boolean value; reads 0 or 1

// ---- particle image effect model (837) ----
constexpr uint32_t KxCLID_PARTICLEIMAGEEFFECTMODEL = 837; // kxpartem
constexpr uint32_t KxPARTEMODA_Sort = 837500;             // boolean value; reads 0 or 1

// ---- combination effect (294) ----
constexpr uint32_t KxCLID_COMBINATIONEFFECT = 294;            // kxcombef
constexpr uint32_t KxCOMBEFM_ADDNAME = 294000;                // args name -> the effect
constexpr uint32_t KxCOMBEFM_REMOVENAMED = 294001;            // args name -> the effect
constexpr uint32_t KxCOMBEFM_REMOVEINDEXED = 294002;          // args index -> the effect
constexpr uint32_t KxCOMBEFM_SETCHANNELSTORAGETYPE = 294003;  // p1 class, p2 name or null, args type -> 1/0
constexpr uint32_t KxCOMBEFM_GETCHANNELSTORAGETYPE = 294004;  // p1 class, args name or null
constexpr uint32_t KxCOMBEFM_MOVEUPINDEXED = 294005;          // args index
constexpr uint32_t KxCOMBEFM_MOVEDOWNINDEXED = 294006;        // args index
constexpr uint32_t KxCOMBEFM_CHECKCHILDREFERENCES = 294007;   // args the new name -> 1
constexpr uint32_t KxCOMBEFM_ADDNAMEINDEXED = 294008;         // p1 index (-1: first), args name
constexpr uint32_t KxCOMBEFM_ADDINITCHANNEL = 294009;         // args name
constexpr uint32_t KxCOMBEFM_REMOVEINITCHANNEL = 294010;      // args name
constexpr uint32_t KxCOMBEFM_ADDOUTPUTCHANNEL = 294011;       // args name
constexpr uint32_t KxCOMBEFM_REMOVEOUTPUTCHANNEL = 294012;    // args name
constexpr uint32_t KxCOMBEFM_SETCHANNELNORMVALUE = 294013;    // p1 class, p2 name or null, args value -> 1/0
constexpr uint32_t KxCOMBEFM_GETCHANNELNORMVALUE = 294014;    // p1 class, args name or null
constexpr uint32_t KxCOMBEFM_SETCHANNELSIGN = 294015;         // p1 class, p2 name or null, args sign -> 1/0
constexpr uint32_t KxCOMBEFM_GETCHANNELSIGN = 294016;         // p1 class, args name or null
constexpr uint32_t KxCOMBEFM_DISABLEINDEXED = 294017;         // p1 index, args flag
constexpr uint32_t KxCOMBEFA_List = 294500;                   // G KxList* of KxCombEffectEntry
constexpr uint32_t KxCOMBEFA_ChannelList = 294501;            // G KxList* of KxCombChannelEntry
constexpr uint32_t KxCOMBEFA_Open = 294502;                   // editor state, not saved
constexpr uint32_t KxCOMBEFA_InitAllChannels = 294503;        // boolean; reads 0 or 1
constexpr uint32_t KxCOMBEFA_OutputAllChannels = 294504;      // boolean; reads 0 or 2
constexpr uint32_t KxCOMBEFA_InitChannels = 294505;           // G KxList* of name nodes
constexpr uint32_t KxCOMBEFA_OutputChannels = 294506;         // G KxList* of name nodes
constexpr uint32_t KxCOMBEFA_InputHorizontalScaling = 294507; // double*, 0.1 to 10
constexpr uint32_t KxCOMBEFA_InputVerticalScaling = 294508;   // double*, 0.1 to 10
constexpr uint32_t KxCOMBEFA_OutputHorizontalScaling = 294509; // double*, 0.1 to 10
constexpr uint32_t KxCOMBEFA_OutputVerticalScaling = 294510;  // double*, 0.1 to 10
constexpr uint32_t KxCOMBEFA_RecommendedUse = 294511;         // 0 to 3, saved

// ---- VSL image effect model (1335) ----
constexpr uint32_t KxCLID_VSLIMAGEEFFECTMODEL = 1335;      // kxvslefm
constexpr uint32_t KxVSLEFM_ANIMATETAGCHANGED = 1335000;   // from the material: p1 tag, args index
constexpr uint32_t KxVSLEFM_PREPANIMATETAG = 1335001;      // from the material: p1 tag, args index
constexpr uint32_t KxVSLEFFA_VSL = 1335500;                // the material, counted
constexpr uint32_t KxVSLEFFA_ChannelName = 1335501;        // text, copied

// ---- painting canvas (285) and effect painting (286) ----
constexpr uint32_t KxCLID_2DPAINTING = 285;                 // kxpaintc, the interface only
constexpr uint32_t KxCLID_POSTEFFECTPAINTING = 286;         // kxeffpnt, draws into a raw image
constexpr uint32_t Kx2DPAINTM_LINE = 285000;                // p1 double[2] from, args double[2] to -> obj
constexpr uint32_t Kx2DPAINTM_INITIALIZE = 285001;          // args the image -> 1/0
constexpr uint32_t Kx2DPAINTM_UNINITIALIZE = 285002;        // -> obj
constexpr uint32_t Kx2DPAINTM_BEGINPOLY = 285003;           // args chain argument (value) -> port's answer/0
constexpr uint32_t Kx2DPAINTM_POLYPOINT = 285004;           // args double[2] -> obj
constexpr uint32_t Kx2DPAINTM_ENDPOLY = 285005;             // -> port's answer/0
constexpr uint32_t Kx2DPAINTM_PIXEL = 285006;               // args double[2] -> obj
constexpr uint32_t Kx2DPAINTM_MAPTOPIXELCOORDS = 285007;    // p1 double[2], p2 int32* x, args int32* y -> obj
constexpr uint32_t Kx2DPAINTM_DISC = 285008;                // args double[2] centre -> obj
constexpr uint32_t Kx2DPAINTM_PIXELDISTANCE = 285009;       // p1 double* out, p2 double[2], args double[2]
constexpr uint32_t Kx2DPAINA_LineWidth = 285500;            // C/S/G int32 pixels, 1 to 1000; default 4
constexpr uint32_t Kx2DPAINA_Color = 285501;                // C/S double[4] (r, g, b, pen weight), G filled
constexpr uint32_t Kx2DPAINA_Filled = 285502;               // C/S/G int32; default 0
