// Class, method and attribute ids of kxfrio (ray samples and render channels).
// A method of class C is C*1000+n, an attribute C*1000+500+n; numbers are fixed forever.
#pragma once

#include <cstdint>

// ---- render channel base (kxchanne) ----
constexpr uint32_t KxCLID_CHANNEL = 209;
constexpr uint32_t KxCHM_READ = 209000;            // args destination buffer -> channel
constexpr uint32_t KxCHM_WRITE = 209001;           // args source buffer -> channel
constexpr uint32_t KxCHCM_RENAMECHANNEL = 209002;  // class; p1 buffer size, args name buffer -> buffer or 0
constexpr uint32_t KxCHCM_MAPNORMALVALUE = 209003; // class; args storage type -> integer standing for 1.0
constexpr uint32_t KxCHCM_MAPSIGNED = 209004;      // class; args storage type -> 1 signed / 0
constexpr uint32_t KxCHCA_Type = 209500;           // class get int32: KxTypeId of one value
constexpr uint32_t KxCHCA_DefaultValue = 209501;   // class get pointer to one value
constexpr uint32_t KxCHCA_SubCount = 209502;       // class get int32
constexpr uint32_t KxCHCA_SubIds = 209503;         // class get const int32_t* or null
constexpr uint32_t KxCHCA_SubNames = 209504;       // class get const char* const* or null
constexpr uint32_t KxCHCA_StorageType = 209505;    // class get int32: 1 int, 2 float, 3 word, 4 byte
constexpr uint32_t KxCHA_Width = 209507;           // C/S/G int32
constexpr uint32_t KxCHA_Data = 209508;            // C/S/G pointer
constexpr uint32_t KxCHCA_ValueSize = 209509;      // class get int32
constexpr uint32_t KxCHA_ExternalData = 209510;    // C/S/G int32

// ---- typed channel bases ----
constexpr uint32_t KxCLID_VECTORCHANNEL = 430; // kxchvec
constexpr uint32_t KxCLID_COLORCHANNEL = 431;  // "Color"
constexpr uint32_t KxCLID_FLOATCHANNEL = 432;  // "Float"

// ---- channel classes ----
constexpr uint32_t KxCLID_TEMPCHANNEL = 409;           // "Temp", vector
constexpr uint32_t KxCLID_ASCCHANNEL = 415;            // "Coordinates", vector
constexpr uint32_t KxCLID_NORMALCHANNEL = 422;         // "Normal", vector
constexpr uint32_t KxCLID_ALPHACHANNEL = 423;          // "Alpha", float
constexpr uint32_t KxCLID_ZCHANNEL = 424;              // "Distance", float
constexpr uint32_t KxCLID_RAYCHANNEL = 425;            // "Ray", vector
constexpr uint32_t KxCLID_ILMCHANNEL = 427;            // "Illumination", colour
constexpr uint32_t KxCLID_MATSPCOORDCHANNEL = 429;     // "Map coords", vector
constexpr uint32_t KxCLID_HORIZONTALCHANNEL = 436;     // "Map x", vector
constexpr uint32_t KxCLID_VERTICALCHANNEL = 437;       // "Map y", vector
constexpr uint32_t KxCLID_LSCCHANNEL = 446;            // "UV coords", vector
constexpr uint32_t KxCLID_RNCHANNEL = 457;             // "Ray*Normal", float
constexpr uint32_t KxCLID_REFLRAYCHANNEL = 458;        // "Reflected ray", vector
constexpr uint32_t KxCLID_TRANSPARENCYCHANNEL = 460;   // "Transparency", colour
constexpr uint32_t KxCLID_REFRRAYCHANNEL = 461;        // "Refracted ray", vector
constexpr uint32_t KxCLID_OPTHICKCHANNEL = 462;        // "Optical thickness", float
constexpr uint32_t KxCLID_REFLECTIONCHANNEL = 463;     // "Reflection", colour
constexpr uint32_t KxCLID_SURFVERCHANNEL = 466;        // "V direction", vector
constexpr uint32_t KxCLID_TURBIDITYCHANNEL = 467;      // "Turbidity", float
constexpr uint32_t KxCLID_SURFHORCHANNEL = 468;        // "U direction", vector
constexpr uint32_t KxCLID_SPOTSIZECHANNEL = 475;       // "Antialiasing", vector
constexpr uint32_t KxCLID_SCOPECHANNEL = 485;          // "Scope", float
constexpr uint32_t KxCLID_TIMECHANNEL = 487;           // "Time", float
constexpr uint32_t KxCLID_VOLUMESAMPLINGCHANNEL = 740; // "Volume sampling", float
constexpr uint32_t KxCLID_FADECHANNEL = 744;           // "Fade", float
constexpr uint32_t KxCLID_MAPNORMALCHANNEL = 1512;     // "Map z", vector
constexpr uint32_t KxCLID_BUMPEDNORMALCHANNEL = 1514;  // "Bump normal", vector
constexpr uint32_t KxCLID_BUMPHEIGHTCHANNEL = 1515;    // "Bump height", float
constexpr uint32_t KxCLID_IDCHANNEL = 1535;            // "Identifier", float
constexpr uint32_t KxCLID_RECDEPTHCHANNEL = 1551;      // "Recursion", float
constexpr uint32_t KxCLID_SIGNALCHANNEL = 1555;        // "Signal", colour
constexpr uint32_t KxCLID_TRACERANGECHANNEL = 2570;    // "Trace Range", float
constexpr uint32_t KxCLID_INSTIDCHANNEL = 2639;        // kxchinst, vector

// ---- ray sample (kxraysmp) ----
constexpr uint32_t KxCLID_RAYSAMPLE = 325;
constexpr uint32_t KxRAYSMPM_INITIALIZE = 325000; // -> ray sample; zeroes the values
constexpr uint32_t KxRAYSMPM_ADDCHANNEL = 325001; // p1 class id, p2 template or 0, args name -> sample/1/0
constexpr uint32_t KxRAYSMPM_REMOVEDYNAMICCHANNELS = 325002; // -> ray sample
constexpr uint32_t KxRAYSMPM_NAMETOINDEX = 325003;           // args name -> channel index or 0
constexpr uint32_t KxRAYSMPM_NAMETOCLID = 325004;            // args name -> class id or 0
constexpr uint32_t KxRAYSMPM_GETCHANNELVALUE = 325005; // p1 static class id, args destination -> channel/0
constexpr uint32_t KxRAYSMPM_SETCHANNELVALUE = 325006; // p1 static class id, args source -> channel/0
constexpr uint32_t KxRAYSMPM_GETCHANNELVALUEBYNAME = 325007; // p1 name, args destination -> channel/0
constexpr uint32_t KxRAYSMPM_SETCHANNELVALUEBYNAME = 325008; // p1 name, args source -> channel/0
constexpr uint32_t KxRAYSMPM_ASSIGN = 325009;                // args source ray sample -> sample/0
constexpr uint32_t KxRAYSMPM_BEGIN = 325010;                 // -> 1/0
constexpr uint32_t KxRAYSMPM_END = 325011;                   // -> ray sample
constexpr uint32_t KxRAYSMPCM_INSTALLCHANNEL = 325012;       // class; args class id -> index or 0
constexpr uint32_t KxRAYSMPCM_ENUMSTATICCHANNELS = 325013;   // class; p1 target, args method -> 1/0
constexpr uint32_t KxRAYSMPCM_GETCHANNELINDEX = 325014;      // class; args class id -> index or 0
constexpr uint32_t KxRAYSMPCM_NAMETOSTATICCLID = 325015;     // class; args name -> class id or 0
constexpr uint32_t KxRAYSMPA_Width = 325500;                 // C/S/G int32
constexpr uint32_t KxRAYSMPA_ChannelCount = 325501;          // G int32
constexpr uint32_t KxRAYSMPCA_StaticChannelCount = 325502;   // class G int32
constexpr uint32_t KxRAYSMPCA_StaticChannelClids = 325503;   // class G const uint32_t*
constexpr uint32_t KxRAYSMPA_NoStaticChannels = 325504;      // C int32

constexpr int32_t KxRAYSMP_MAXCHANNELS = 150;
