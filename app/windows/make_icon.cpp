// Writes the program's icon as a Windows icon file: one 32-bit image for each
// size of ICON_SIDES, drawn by DrawIcon. Built with the build machine's own
// compiler and run while hoverlink.exe is built; not part of the program.
//   make_icon OUTPUT.ico
#include <cstdint>
#include <cstdio>
#include <vector>

#include "app/icon.h"

namespace {

void Put16(std::vector<uint8_t>& out, uint32_t value) {
  out.push_back(value & 0xFF);
  out.push_back((value >> 8) & 0xFF);
}

void Put32(std::vector<uint8_t>& out, uint32_t value) {
  Put16(out, value & 0xFFFF);
  Put16(out, value >> 16);
}

// One image: a BITMAPINFOHEADER of double height (colour and mask), the
// pixels bottom row first as B, G, R, A, then an all-clear 1-bit mask.
std::vector<uint8_t> Image(int side) {
  std::vector<uint32_t> pixels(side * side);
  DrawIcon(side, pixels.data());
  const int mask_row_bytes = (side + 31) / 32 * 4;
  std::vector<uint8_t> out;
  Put32(out, 40);
  Put32(out, side);
  Put32(out, 2 * side);
  Put16(out, 1);  // planes
  Put16(out, 32);  // bits per pixel
  Put32(out, 0);  // BI_RGB
  Put32(out, side * side * 4 + mask_row_bytes * side);
  for (int i = 0; i < 4; ++i) Put32(out, 0);  // resolution, palette
  for (int y = side - 1; y >= 0; --y)
    for (int x = 0; x < side; ++x) Put32(out, pixels[y * side + x]);  // 0xAARRGGBB: B, G, R, A
  out.insert(out.end(), mask_row_bytes * side, 0);
  return out;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: make_icon OUTPUT.ico\n");
    return 2;
  }
  std::vector<std::vector<uint8_t>> images;
  for (int side : ICON_SIDES) images.push_back(Image(side));
  std::vector<uint8_t> file;
  Put16(file, 0);  // reserved
  Put16(file, 1);  // an icon
  Put16(file, static_cast<uint32_t>(images.size()));
  uint32_t offset = 6 + 16 * static_cast<uint32_t>(images.size());
  for (size_t i = 0; i < images.size(); ++i) {
    int side = ICON_SIDES[i];
    file.push_back(side >= 256 ? 0 : side);  // width, 0 meaning 256
    file.push_back(side >= 256 ? 0 : side);
    file.push_back(0);  // no palette
    file.push_back(0);
    Put16(file, 1);  // planes
    Put16(file, 32);  // bits per pixel
    Put32(file, static_cast<uint32_t>(images[i].size()));
    Put32(file, offset);
    offset += static_cast<uint32_t>(images[i].size());
  }
  for (const auto& image : images) file.insert(file.end(), image.begin(), image.end());
  FILE* out = std::fopen(argv[1], "wb");
  if (out == nullptr || std::fwrite(file.data(), 1, file.size(), out) != file.size() ||
      std::fclose(out) != 0) {
    std::perror(argv[1]);
    return 1;
  }
  return 0;
}
