// Writes the program's icon as PNG files for a freedesktop icon theme: one
// for each size of PNG_ICON_SIDES, drawn by DrawIcon, as
// FOLDER/<side>x<side>/apps/hoverlink.png. Run while the Debian package is
// packed; not part of the program. The image data is deflate's stored form,
// so no compression library is needed; a picture of 256 colours or fewer is
// written with a palette, as few bits a pixel as it needs, so the square's
// three colours at 256 pixels take some 17 KB.
//   make_png_icons FOLDER
#include <sys/stat.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "app/icon.h"

namespace {

constexpr int PNG_ICON_SIDES[] = {16, 22, 24, 32, 48, 64, 128, 256};

void Put32(std::vector<uint8_t>& out, uint32_t value) {  // big-endian, as PNG has it
  for (int shift = 24; shift >= 0; shift -= 8) out.push_back((value >> shift) & 0xFF);
}

uint32_t Crc32(const uint8_t* bytes, size_t size) {
  static const std::array<uint32_t, 256> table = [] {
    std::array<uint32_t, 256> made{};
    for (uint32_t n = 0; n < 256; ++n) {
      uint32_t c = n;
      for (int k = 0; k < 8; ++k) c = c & 1 ? 0xEDB88320 ^ (c >> 1) : c >> 1;
      made[n] = c;
    }
    return made;
  }();
  uint32_t crc = 0xFFFFFFFF;
  for (size_t i = 0; i < size; ++i) crc = table[(crc ^ bytes[i]) & 0xFF] ^ (crc >> 8);
  return crc ^ 0xFFFFFFFF;
}

void PutChunk(std::vector<uint8_t>& out, const char type[5], const std::vector<uint8_t>& data) {
  Put32(out, static_cast<uint32_t>(data.size()));
  size_t start = out.size();
  out.insert(out.end(), type, type + 4);
  out.insert(out.end(), data.begin(), data.end());
  Put32(out, Crc32(out.data() + start, out.size() - start));
}

// A zlib stream of stored deflate blocks (at most 65535 bytes each).
std::vector<uint8_t> StoredZlib(const std::vector<uint8_t>& raw) {
  std::vector<uint8_t> out = {0x78, 0x01};
  size_t at = 0;
  do {
    size_t length = std::min<size_t>(raw.size() - at, 65535);
    bool last = at + length == raw.size();
    out.push_back(last ? 1 : 0);
    out.push_back(length & 0xFF);
    out.push_back(length >> 8);
    out.push_back(~length & 0xFF);
    out.push_back((~length >> 8) & 0xFF);
    out.insert(out.end(), raw.begin() + at, raw.begin() + at + length);
    at += length;
  } while (at < raw.size());
  uint32_t a = 1, b = 0;  // Adler-32
  for (uint8_t byte : raw) {
    a = (a + byte) % 65521;
    b = (b + a) % 65521;
  }
  Put32(out, b << 16 | a);
  return out;
}

constexpr uint8_t COLOR_TYPE_PALETTE = 3;
constexpr uint8_t COLOR_TYPE_RGBA = 6;

// A PNG of a side by side picture of 0xAARRGGBB pixels, rows unfiltered: with
// a palette (and the palette's alpha, when a colour is not opaque) at 1, 2, 4
// or 8 bits a pixel when it has at most 256 colours, else 8-bit RGBA.
std::vector<uint8_t> Png(const std::vector<uint32_t>& pixels, int side) {
  std::vector<uint32_t> palette;
  for (uint32_t argb : pixels) {
    if (std::find(palette.begin(), palette.end(), argb) != palette.end()) continue;
    palette.push_back(argb);
    if (palette.size() > 256) break;
  }
  const bool indexed = palette.size() <= 256;
  int depth = 8;
  while (indexed && depth > 1 && palette.size() <= (1u << (depth / 2))) depth /= 2;
  std::vector<uint8_t> raw;
  for (int y = 0; y < side; ++y) {
    raw.push_back(0);  // filter: none
    int bits = 0;  // of the row's last byte, when it is still being filled
    for (int x = 0; x < side; ++x) {
      uint32_t argb = pixels[y * side + x];
      if (!indexed) {
        for (int shift : {16, 8, 0, 24}) raw.push_back((argb >> shift) & 0xFF);  // R, G, B, A
        continue;
      }
      // Indices packed from each byte's high bits down.
      auto index = std::find(palette.begin(), palette.end(), argb) - palette.begin();
      if (bits == 0) raw.push_back(0);
      bits += depth;
      raw.back() |= static_cast<uint8_t>(index << (8 - bits));
      if (bits == 8) bits = 0;
    }
  }
  std::vector<uint8_t> header;
  Put32(header, side);
  Put32(header, side);
  header.insert(header.end(), {static_cast<uint8_t>(indexed ? depth : 8),
                               indexed ? COLOR_TYPE_PALETTE : COLOR_TYPE_RGBA, 0, 0,
                               0});  // deflate, no filter set, no interlace
  std::vector<uint8_t> file = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
  PutChunk(file, "IHDR", header);
  if (indexed) {
    std::vector<uint8_t> colors, alphas;
    for (uint32_t argb : palette) {
      for (int shift : {16, 8, 0}) colors.push_back((argb >> shift) & 0xFF);  // R, G, B
      alphas.push_back(argb >> 24);
    }
    PutChunk(file, "PLTE", colors);
    // Entries past the last one given count as opaque.
    while (!alphas.empty() && alphas.back() == 0xFF) alphas.pop_back();
    if (!alphas.empty()) PutChunk(file, "tRNS", alphas);
  }
  PutChunk(file, "IDAT", StoredZlib(raw));
  PutChunk(file, "IEND", {});
  return file;
}

std::vector<uint8_t> IconPng(int side) {
  std::vector<uint32_t> pixels(side * side);
  DrawIcon(side, pixels.data());
  return Png(pixels, side);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: make_png_icons FOLDER\n");
    return 2;
  }
  mkdir(argv[1], 0755);  // an existing folder is fine: a failure shows at the file
  for (int side : PNG_ICON_SIDES) {
    std::string folder =
        std::string(argv[1]) + "/" + std::to_string(side) + "x" + std::to_string(side);
    mkdir(folder.c_str(), 0755);
    folder += "/apps";
    mkdir(folder.c_str(), 0755);
    std::string path = folder + "/hoverlink.png";
    std::vector<uint8_t> file = IconPng(side);
    FILE* out = std::fopen(path.c_str(), "wb");
    if (out == nullptr || std::fwrite(file.data(), 1, file.size(), out) != file.size() ||
        std::fclose(out) != 0) {
      std::perror(path.c_str());
      return 1;
    }
  }
  return 0;
}
