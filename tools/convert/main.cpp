// tumbrel-convert: turns a model file into one the library loads with
// every object as the body its modeller sees. Metasequoia files are mended
// by the library's own converter; other formats are read with Assimp into
// meshes and then go the same way. Prints per object what changed.
// Exit status: 0 written, 1 no object could be made (nothing written),
// 2 usage error or unreadable input or unwritable output.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "input_file.h"
#include "mqo_from_scene.h"
#include "tumbrel/tumbrel_ext.h"
#ifdef TUMBREL_CONVERT_ASSIMP
#include "assimp_import.h"
#endif

namespace {

void PrintUsage(FILE* to) {
    std::fprintf(to,
                 "usage: tumbrel-convert [--keep-faces] [--scale S] [--up x|y|z] IN OUT.mqo\n"
                 "Converts IN into a Metasequoia file in the layout the library reads:\n"
                 "binary vertices read, extra blocks left out, faces of 4 or more corners\n"
                 "triangulated, mirrors applied, stray line faces and empty objects dropped.\n"
                 "IN may also be any format Assimp reads (glTF/.glb, OBJ, FBX, Collada, PLY,\n"
                 "STL, ...): one object per mesh, node transforms applied, y up.\n"
                 "  --keep-faces  copy objects the library already accepts (without a\n"
                 "                warning) byte for byte\n"
                 "  --scale S     multiply imported positions by S (units; not for .mqo)\n"
                 "  --up AXIS     the imported asset's up axis (default: as the asset says)\n"
                 "Exit status: 0 written, 1 no object could be made, 2 usage or file error.\n");
}

// The content is tested first, so a Metasequoia file is recognised under any name; the extension
// catches files without that header. Input shorter than 20 bytes simply fails to match.
bool IsMetasequoia(const std::string& path, const std::string& bytes) {
    if (bytes.compare(0, 20, "Metasequoia Document") == 0) return true;
    const size_t dot = path.rfind('.');
    if (dot == std::string::npos) return false;
    std::string ext = path.substr(dot + 1);
    for (char& c : ext) c = static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
    return ext == "mqo";
}

// Asks for the size first, then fills a buffer of that size. The string is built from a C string,
// so it ends at the first zero byte.
std::string Report() {
    int n = TBX_ConvertModelReport(nullptr, 0);
    if (n <= 0) return {};
    std::vector<char> buffer(static_cast<size_t>(n));
    TBX_ConvertModelReport(buffer.data(), n);
    return buffer.data();
}

}  // namespace

// Parses the options, brings either kind of input into Metasequoia text, and sends that text
// through the library's converter. Its return value is the exit status of the program.
int Convert(int argc, char** argv) {
    bool keepFaces = false;
    double scale = 1.0;
    char up = 0;
    std::vector<const char*> paths;
    for (int i = 1; i < argc; ++i) {
        const char* a = argv[i];
        if (std::strcmp(a, "--help") == 0 || std::strcmp(a, "-h") == 0) {
            PrintUsage(stdout);
            // Ends at once, so arguments after it are not looked at, while a bad one before it has
            // already been refused.
            return 0;
        } else if (std::strcmp(a, "--keep-faces") == 0) {
            keepFaces = true;
        } else if (std::strcmp(a, "--scale") == 0 && i + 1 < argc) {
            char* end = nullptr;
            scale = std::strtod(argv[++i], &end);
            // The whole argument must be a number, so "2x" is refused. An empty one gives 0 and
            // fails the range test. The negated comparisons also refuse NaN, and the upper bound
            // refuses infinity.
            if (!end || *end != '\0' || !(scale > 0.0) || !(scale < 1e30)) {
                std::fprintf(stderr, "tumbrel-convert: --scale needs a positive number\n");
                return 2;
            }
        } else if (std::strcmp(a, "--up") == 0 && i + 1 < argc) {
            const char* axis = argv[++i];
            // The length is tested first because strchr would find the terminating zero of an
            // empty argument and accept it.
            if (std::strlen(axis) != 1 || !std::strchr("xyz", axis[0])) {
                std::fprintf(stderr, "tumbrel-convert: --up needs x, y or z\n");
                return 2;
            }
            up = axis[0];
        } else if (a[0] == '-' && a[1] != '\0') {
            std::fprintf(stderr, "tumbrel-convert: unknown option %s\n", a);
            PrintUsage(stderr);
            return 2;
        } else {
            paths.push_back(a);
        }
    }
    if (paths.size() != 2) {
        PrintUsage(stderr);
        return 2;
    }
    const std::string in = paths[0];
    std::string bytes, reason;
    // An empty file is refused here, since requireContent defaults to true. The bytes are read for
    // other formats too, as the header test needs them, although Assimp then opens the path
    // itself.
    if (!tools::ReadInputFile(paths[0], bytes, reason)) {
        return tools::FailOn("tumbrel-convert", paths[0], reason, 2);
    }
    std::string text;
    if (IsMetasequoia(in, bytes)) {
        // Swapping avoids a second copy of what may be a large file.
        text.swap(bytes);
    } else {
#ifdef TUMBREL_CONVERT_ASSIMP
        tumbrel_convert::ImportSettings settings;
        settings.scale = scale;
        settings.up = up;
        std::vector<tumbrel_convert::ImportedMesh> meshes;
        std::string notes, error;
        if (!tumbrel_convert::ImportWithAssimp(in, settings, meshes, &notes, &error)) {
            std::fprintf(stderr, "tumbrel-convert: %s: %s\n", paths[0], error.c_str());
            return 1;
        }
        std::printf("%s: %zu mesh%s read with Assimp\n%s", paths[0], meshes.size(),
                    meshes.size() == 1 ? "" : "es", notes.c_str());
        if (meshes.empty()) {
            std::fprintf(stderr, "tumbrel-convert: %s holds no mesh with faces\n", paths[0]);
            return 1;
        }
        // Imported meshes become text as well, so the conversion below has a single kind of input.
        text = tumbrel_convert::MqoFromMeshes(meshes);
#else
        std::fprintf(stderr,
                     "tumbrel-convert: %s is not a Metasequoia file, and this build has no "
                     "Assimp to read other formats\n",
                     paths[0]);
        return 2;
#endif
    }
    // The converter takes the length as an int. Input files are capped far below this by
    // ReadInputFile, so only text written from meshes can reach it.
    if (text.size() > 0x7fffffffu) {
        std::fprintf(stderr, "tumbrel-convert: %s is larger than 2 GiB\n", paths[0]);
        return 2;
    }
    const int options = keepFaces ? TBX_CONVERT_KEEP_FACES : 0;
    const int length = static_cast<int>(text.size());
    // With no buffer, this call only yields the size needed or an error code.
    const int needed = TBX_ConvertModelTextWith(text.data(), length, options, nullptr, 0);
    // Printed before the result is tested, so the user sees the report on each object even when
    // the conversion fails.
    std::fputs(Report().c_str(), stdout);
    // Tested before the general error case because it has its own exit status, 1 instead of 2.
    if (needed == TBX_ERROR_CONVERT_NO_OBJECT) {
        std::fprintf(stderr, "tumbrel-convert: %s: no object can be made into a body (see above); "
                             "nothing written\n", paths[0]);
        return 1;
    }
    if (needed < 0) {
        std::fprintf(stderr, "tumbrel-convert: conversion failed (code %d)\n", needed);
        return 2;
    }
    std::string out(static_cast<size_t>(needed), '\0');
    // Text, length and options must be the same as in the sizing call, or needed would not fit the
    // result.
    TBX_ConvertModelTextWith(text.data(), length, options, out.data(), needed);
    // Opened only after the conversion has succeeded, so a failed one leaves an existing output
    // file untouched. Binary mode keeps the line ends as the converter wrote them.
    std::ofstream file(paths[1], std::ios::binary);
    file.write(out.data(), static_cast<std::streamsize>(out.size()));
    file.close();
    // Tested after close, because buffered data may reach the disk only then and a full disk would
    // otherwise go unnoticed.
    if (!file) {
        std::fprintf(stderr, "tumbrel-convert: cannot write %s\n", paths[1]);
        return 2;
    }
    std::printf("wrote %s (%d bytes)\n", paths[1], needed);
    return 0;
}

int main(int argc, char** argv) {
    return tools::GuardMain("tumbrel-convert", [&] { return Convert(argc, argv); });
}
