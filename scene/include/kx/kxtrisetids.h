// Ids of the triangle set (kxtriset, "triset", 532).
// Numbers are fixed forever: a method of class C is C*1000+n, an attribute C*1000+500+n.
#pragma once

#include <cstdint>

constexpr uint32_t KxCLID_TRISET = 532;
constexpr int32_t KxTRISET_CLASSVERSION = 5; // the class's stored-format version

constexpr uint32_t KxTRISA_PointCount = 532500;
constexpr uint32_t KxTRISA_Points = 532501;
constexpr uint32_t KxTRISA_FaceCount = 532502;
constexpr uint32_t KxTRISA_Faces = 532503; // KxTrisetFace*
constexpr uint32_t KxTRISA_SelectResolution = 532505;
constexpr uint32_t KxTRISA_SelectedFaces = 532507;
constexpr uint32_t KxTRISA_SelectedEdges = 532509;
constexpr uint32_t KxTRISA_SelectedVertices = 532510;
constexpr uint32_t KxTRISA_FaceUVs = 532511; // per triangle three (u, v) pairs
constexpr uint32_t KxTRISA_PointsNotAnimateable = 532512;
constexpr uint32_t KxTRISA_PhongCorrection = 532513; // double*
constexpr uint32_t KxTRISA_SelectedFaceVertices = 532519;
