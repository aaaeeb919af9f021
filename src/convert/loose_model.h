// A model file as modellers' tools write it, read loosely: any
// indentation, vertices from "vertex" blocks or binary "BVertex" chunks,
// faces of any corner count, and every block the library does not use
// (vertexattr, weit, uid, color, anything else) stepped over.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "convert/point3.h"

namespace tb::convert {

struct LooseFace {
    std::vector<int32_t> corners;  // as listed (not yet checked against the points)
    std::vector<std::string> uv;   // two per corner as written, or empty
    int32_t material = -1;         // M(n), -1 when absent
    int32_t declaredCorners = 0;   // the count written before V(
    bool readable = true;          // false: the line could not be read as a face
};

struct LooseObject {
    std::string name;                     // the bytes between the quotes
    size_t begin = 0;                     // offset of the object's first line
    size_t end = 0;                       // one past its closing line (line ending included)
    std::vector<std::string> attributes;  // other attribute lines, trimmed, in order
    std::vector<Point3> points;            // for judging the geometry
    std::vector<std::string> coordinates;  // x, y, z per point as written (binary ones printed)
    std::vector<LooseFace> faces;
    int32_t mirror = 0;       // 0 none, 1 separate copy, 2 copy connected at the plane
    int32_t mirrorAxis = 1;   // bits: 1 x, 2 y, 4 z
    float mirrorDistance = 0.0f;
    bool binaryVertices = false;  // points came from a BVertex chunk
    bool hasVertexBlock = false;
    bool hasFaceBlock = false;
    bool closed = true;           // false: the file ended inside the object
    std::vector<std::string> skippedBlocks;  // names of blocks stepped over
    std::vector<std::string> notes;          // what was read differently than declared
    std::string fault;            // non-empty: the object cannot be used (why)
};

// The file as pieces: text outside objects (kept) and the objects.
struct LooseDocument {
    struct Piece {
        bool isObject = false;
        size_t begin = 0;  // raw text range when !isObject
        size_t end = 0;
        int32_t object = -1;
    };
    std::vector<Piece> pieces;
    std::vector<LooseObject> objects;
    bool crlf = false;  // the file's first line ends with a carriage return
};

LooseDocument ReadLooseDocument(std::string_view text);

}  // namespace tb::convert
