// Build-time helper: writes a C++ source file that holds the bytes of one file.
#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

int main(int argc, char** argv) {
  // A usage error exits with 2, and an unreadable input or a failed write exits with 1.
  if (argc != 4) {
    std::fprintf(stderr, "usage: embed SYMBOL INPUT OUTPUT\n");
    return 2;
  }
  std::ifstream in(argv[2], std::ios::binary);
  if (!in) {
    std::fprintf(stderr, "embed: cannot read %s\n", argv[2]);
    return 1;
  }
  std::vector<unsigned char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  std::string symbol = argv[1];
  std::string text =
      "#include <cstdint>\n#include <span>\nnamespace lumisk::embedded {\nalignas(16) static const "
      "std::uint8_t data_[] = {\n";
  // Writes each byte in decimal, 32 to a line.
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    text += std::to_string(bytes[i]);
    text += (i % 32 == 31) ? ",\n" : ",";
  }
  // An empty input still writes one 0, so the array is not empty, while the span's size stays 0.
  if (bytes.empty()) text += "0";
  // The extern declaration gives the const span external linkage, so other files can use it.
  text += "};\nextern const std::span<const std::uint8_t> " + symbol +
          ";\nconst std::span<const std::uint8_t> " + symbol + "{data_, " + std::to_string(bytes.size()) +
          "};\n}\n";
  std::ofstream out(argv[3], std::ios::binary);
  out << text;
  return out ? 0 : 1;
}
