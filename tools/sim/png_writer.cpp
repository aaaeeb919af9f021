/*
 * Turns an in-memory RGB image into a PNG on disk. WritePng checks the pixel buffer against the
 * stated size, points one row pointer at each line of pixels, and passes a temporary file to
 * Encode, which drives libpng. Errors inside libpng reach a callback that stores the text in a
 * PngFailure and jumps back into Encode, so they come out as a plain false. Only a file that was
 * encoded and closed without error is renamed to the requested path.
 */
#include "png_writer.h"

#include <png.h>

#include <csetjmp>
#include <cstdio>
#include <vector>

namespace sim {

namespace {

struct PngFailure {
    std::string message;
};

// libpng does not allow an error handler to return, so this must end in the jump. The text is
// copied first, into a string owned by WritePng that outlives the jump.
void OnPngError(png_structp png, png_const_charp message) {
    auto* failure = static_cast<PngFailure*>(png_get_error_ptr(png));
    failure->message = message ? message : "libpng error";
    png_longjmp(png, 1);
}

void OnPngWarning(png_structp, png_const_charp) {}

// Everything that setjmp may skip over lives outside this function.
bool Encode(std::FILE* file, const Image& image, const std::vector<png_bytep>& rows,
            PngFailure& failure) {
    png_structp png =
        png_create_write_struct(PNG_LIBPNG_VER_STRING, &failure, OnPngError, OnPngWarning);
    if (!png) {
        failure.message = "out of memory";
        return false;
    }
    png_infop info = png_create_info_struct(png);
    if (!info) {
        png_destroy_write_struct(&png, nullptr);
        failure.message = "out of memory";
        return false;
    }
    // setjmp gives 0 on the first pass and 1 after OnPngError jumps, so this branch cleans up for
    // every libpng call below.
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        return false;
    }
    png_init_io(png, file);
    png_set_IHDR(png, info, static_cast<png_uint_32>(image.width),
                 static_cast<png_uint_32>(image.height), 8, PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    png_write_image(png, const_cast<png_bytepp>(rows.data()));
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    return true;
}

}  // namespace

bool WritePng(const std::string& path, const Image& image, std::string* error) {
    auto fail = [&](const std::string& why) {
        if (error) *error = path + ": " + why;
        return false;
    };
    if (image.width <= 0 || image.height <= 0 ||
        image.rgb.size() != static_cast<size_t>(image.width) * image.height * 3)
        return fail("empty or inconsistent image");
    std::vector<png_bytep> rows(static_cast<size_t>(image.height));
    for (int y = 0; y < image.height; ++y)
        rows[static_cast<size_t>(y)] = const_cast<png_bytep>(image.At(0, y));

    std::string temporary = path + ".tmp";
    std::FILE* file = std::fopen(temporary.c_str(), "wb");
    if (!file) return fail("cannot create the file");
    PngFailure failure;
    bool encoded = Encode(file, image, rows, failure);
    // Buffered bytes are flushed here, so a full disk may show up only in this result.
    bool closed = std::fclose(file) == 0;
    if (!encoded || !closed) {
        std::remove(temporary.c_str());
        return fail(encoded ? "cannot write the file" : failure.message);
    }
    std::remove(path.c_str());  // rename does not replace a file everywhere
    if (std::rename(temporary.c_str(), path.c_str()) != 0) {
        std::remove(temporary.c_str());
        return fail("cannot rename the finished file into place");
    }
    return true;
}

}  // namespace sim
