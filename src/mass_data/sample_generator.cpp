#include "mass_data/sample_generator.h"

#include "common/format.h"
#include "common/run_file.h"
#include "common/text_file.h"
#include "common/texts.h"
#include "common/types.h"

namespace balance {

void seed_random(random_generator& generator, std::uint32_t seed) { generator.state = seed; }

int next_random(random_generator& generator) {
  // Unsigned arithmetic wraps modulo 2^32, which is the generator's modulus.
  generator.state = generator.state * 214013u + 2531011u;
  return static_cast<int>((generator.state >> 16) & 0x7FFFu);
}

double sample_mass(int r) {
  // r * 899.0 is exact; the division and the addition round once each.
  const double scaled = static_cast<double>(r) * 899.0 / 32767.0;
  return 1.0 + scaled;
}

std::string sample_file_text(std::uint32_t seed) {
  random_generator generator;
  seed_random(generator, seed);
  std::string text;
  format_text(text, texts::SAMPLE_COUNT_LINE, SAMPLE_COUNT);
  for (int i = 0; i < SAMPLE_COUNT; ++i) {
    format_text(text, texts::SAMPLE_MASS_LINE, sample_mass(next_random(generator)));
  }
  return text;
}

status write_sample_file(platform& sys, const std::string& path) {
  const auto seed = static_cast<std::uint32_t>(sys.calendar_seconds());
  run_file sample;
  const io_result created =
      sample.create(sys, directory_part(path), TEMPORARY_PREFIX, SAMPLE_FILE_RANDOM_LETTERS);
  if (!created.ok) return status::file_failure(failure_kind::cannot_create, path, created.reason);
  text_writer writer(sample.file());
  writer.write(sample_file_text(seed));
  if (status finished = finish_written_file(writer, sample, path); !finished.ok()) return finished;
  // Another run may have written its sample under the name meanwhile: that one is read then.
  const io_result moved = sample.move_to(path, false);
  if (!moved.ok && moved.cause != io_cause::exists) {
    return status::file_failure(failure_kind::cannot_create, path, moved.reason);
  }
  return status::success();
}

}  // namespace balance
