#pragma once
// Solution file (.ans): binary, little-endian, versioned.
//
//   "QVLANS\n" u32 version (2; 1 is read too)
//   then sections until the end: char tag[4], u64 byte length, payload, and from version 2
//   u32 CRC-32 (zlib's) of the tag, length and payload.
//   HEAD  f64 unitToMetre, depth (m), frequency
//   NODE  u64 n, n x (f64 x, f64 y)              drawing units
//   ELEM  u64 n, n x (i32 n1, n2, n3, region)
//   REGN  u64 n, n x (i32 group, u8 labelled, f64 x, y, i32 turns, f64 jz, sigma, str material, str circuit)
//   POTL  u64 n, n x f64                          nodal A_z, Wb/m
//   FELD  u64 n, 7 arrays of n f64: Bx By Hx Hy mu_x mu_y energy
//   CIRC  u64 n, n x (str name, f64 current, voltage, flux linkage)
//   OUTL  u64 n, n x (f64 x1 y1 x2 y2)
//   HARM  (time-harmonic solutions only) imaginary parts: u64 n, n f64 A; u64 n, 6 arrays
//         of n f64 Bx By Hx Hy mu_x mu_y; u64 n, n x (f64 jz, u8 eddy, f64 phi re, im);
//         u64 n, n x (f64 current, voltage, flux linkage)
//   any other tag: kept verbatim in Solution::extra (other engine parts add theirs)
// str = u32 length + bytes. Unknown sections are kept, so older readers skip new data.
// A checksum that does not match, a non-finite number, a count of more items than the rest
// of its section holds at their smallest size, an index out of range, an element without a
// positive area (counter-clockwise, in drawing units and in m^2), a unit or depth not
// positive or a negative frequency is "damaged solution file".
#include <filesystem>
#include <string>

#include "fem/post/solution.hpp"

namespace fem::io {

std::string encode_ans(const post::Solution& s);
// Throws std::runtime_error on a damaged or foreign file.
void decode_ans(const std::string& bytes, post::Solution& s);
void write_ans(const std::filesystem::path& path, const post::Solution& s);  // atomic
void read_ans(const std::filesystem::path& path, post::Solution& s);

}  // namespace fem::io
