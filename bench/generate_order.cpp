// Writes the input files of the benchmark: order files as the point-of-sale
// system writes them (Windows-1250 text, CR LF, one header section, position
// sections, now and then a remark section, a payment section at the end) and
// a definitions file that gives about half of the groups a rate.
//
//   generate_order order BYTES FILE      an order of about BYTES bytes
//   generate_order positions COUNT FILE  an order of COUNT positions
//   generate_order definitions FILE      the definitions file
//
// The same arguments always give the same bytes, so that outputs of two
// builds can be compared.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

// Dish names with Polish letters in Windows-1250.
constexpr const char* kDishNames[] = {
    "\xAFurek staropolski w chlebie",
    "Ros\xF3\xB3 z makaronem",
    "Barszcz czerwony z uszkami",
    "Pierogi ruskie",
    "Pierogi z mi\xEAsem",
    "Go\xB3\xB9\x62ki w sosie pomidorowym",
    "Schabowy z ziemniakami i kapust\xB9",
    "Kotlet mielony",
    "Placki ziemniaczane ze \x9Cmietan\xB9",
    "Bigos my\x9Cliwski",
    "Pstr\xB9g z grilla",
    "Sur\xF3wka z marchewki",
    "Frytki",
    "Sa\xB3\x61tka grecka",
    "Nale\x9Cniki z serem",
    "Szarlotka na ciep\xB3o",
    "Sernik krakowski",
    "Kawa czarna",
    "Herbata z cytryn\xB9",
    "Sok jab\xB3kowy 0,3 l",
    "Woda mineralna gazowana",
    "Piwo jasne 0,5 l",
    "Kompot z owoc\xF3w sezonowych",
    "Zupa pomidorowa z ry\xBF"
    "em",
};
constexpr int kDishNameCount = sizeof kDishNames / sizeof kDishNames[0];

constexpr const char* kRemarks[] = {
    "Bez cebuli",
    "Podawa\xE6 razem z zup\xB9",
    "Klient prosi o szybk\xB9 obs\xB3ug\xEA",
    "Alergia na orzechy",
};
constexpr int kRemarkCount = sizeof kRemarks / sizeof kRemarks[0];

// Groups 1 to 40 occur in the orders; these lines give rates to some of them,
// with a late line overriding an earlier one as in real files.
constexpr const char* kDefinitionLines[] = {
    "1-10,5",     "12,7.5", "15-18,10", "20,12.5",  "22,0.125",
    "25-30,3.75", "4,0",    "33,-2",    "35-36,15", "38,2.675",
};

// A fixed-seed generator: the files must not change between runs.
class Random {
 public:
  uint32_t Below(uint32_t bound) {
    state_ = state_ * 6364136223846793005u + 1442695040888963407u;
    return static_cast<uint32_t>(state_ >> 33) % bound;
  }

 private:
  uint64_t state_ = 20261216;
};

class Output {
 public:
  explicit Output(const char* path) : file_(std::fopen(path, "wb")) {
    if (file_ == nullptr) {
      std::perror(path);
      std::exit(1);
    }
    std::setvbuf(file_, nullptr, _IOFBF, 1 << 20);
  }
  ~Output() {
    if (std::fclose(file_) != 0) {
      std::perror("close");
      std::exit(1);
    }
  }
  void Line(const std::string& text) {
    std::string line = text + "\r\n";
    if (std::fwrite(line.data(), 1, line.size(), file_) != line.size()) {
      std::perror("write");
      std::exit(1);
    }
    written_ += line.size();
  }
  uint64_t written() const { return written_; }

 private:
  std::FILE* file_;
  uint64_t written_ = 0;
};

std::string Price(Random& random) {
  uint32_t grosze = 350 + random.Below(6000);
  std::string cents = std::to_string(grosze % 100);
  if (cents.size() < 2) cents = "0" + cents;
  return std::to_string(grosze / 100) + "." + cents;
}

void WriteHeader(Output& out) {
  out.Line("[Naglowek]");
  out.Line("Numer=004711");
  out.Line("Stolik=12");
  out.Line("Kelner=Kasia");
  out.Line("Data=2026-12-16 12:34:56");
  out.Line("Kasa=2");
}

// One dish of one to four positions.
void WriteDish(Output& out, Random& random, uint32_t dish) {
  uint32_t positions = 1 + random.Below(4);
  for (uint32_t in_dish = 1; in_dish <= positions; ++in_dish) {
    out.Line("[Poz]");
    out.Line("Danie=" + std::to_string(dish));
    out.Line("PozWDaniu=" + std::to_string(in_dish));
    out.Line(std::string("Nazwa=") + kDishNames[random.Below(kDishNameCount)]);
    out.Line("Ilosc=" + std::to_string(1 + random.Below(3)));
    out.Line("Cena=" + Price(random));
    out.Line("Grupa=" + std::to_string(1 + random.Below(40)));
    out.Line(random.Below(10) == 0 ? "Rabat=10" : "Rabat=0");
  }
  if (random.Below(20) == 0) {
    out.Line("[Uwagi]");
    out.Line(std::string("Tekst=") + kRemarks[random.Below(kRemarkCount)]);
  }
}

void WriteFooter(Output& out, uint32_t dishes) {
  out.Line("[Platnosc]");
  out.Line("Forma=Gotowka");
  out.Line("Dania=" + std::to_string(dishes));
}

void WriteOrderOfBytes(const char* path, uint64_t bytes) {
  Output out(path);
  Random random;
  WriteHeader(out);
  uint32_t dish = 0;
  while (out.written() < bytes) WriteDish(out, random, ++dish);
  WriteFooter(out, dish);
}

void WriteOrderOfPositions(const char* path, uint32_t count) {
  Output out(path);
  Random random;
  WriteHeader(out);
  for (uint32_t dish = 1; dish <= count; ++dish) {
    // One position per dish, so that the count is exact.
    out.Line("[Poz]");
    out.Line("Danie=" + std::to_string(dish));
    out.Line("PozWDaniu=1");
    out.Line(std::string("Nazwa=") + kDishNames[random.Below(kDishNameCount)]);
    out.Line("Ilosc=1");
    out.Line("Cena=" + Price(random));
    out.Line("Grupa=" + std::to_string(1 + random.Below(40)));
    out.Line("Rabat=0");
  }
  WriteFooter(out, count);
}

int Usage() {
  std::fputs("usage: generate_order order BYTES FILE | positions COUNT FILE | definitions FILE\n",
             stderr);
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 4 && std::strcmp(argv[1], "order") == 0) {
    WriteOrderOfBytes(argv[3], std::strtoull(argv[2], nullptr, 10));
  } else if (argc == 4 && std::strcmp(argv[1], "positions") == 0) {
    WriteOrderOfPositions(argv[3], static_cast<uint32_t>(std::strtoul(argv[2], nullptr, 10)));
  } else if (argc == 3 && std::strcmp(argv[1], "definitions") == 0) {
    Output out(argv[2]);
    for (const char* line : kDefinitionLines) out.Line(line);
  } else {
    return Usage();
  }
  return 0;
}
