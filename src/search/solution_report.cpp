#include "search/solution_report.h"

#include "common/format.h"
#include "common/texts.h"

namespace balance {

namespace {

double in_kilograms(fixed_mass mass) { return static_cast<double>(mass) / 10000.0; }

}  // namespace

solution_report::solution_report(platform& sys, const fixed_masses& masses, int n)
    : sys_(sys), masses_(masses), n_(n) {}

status solution_report::open(open_mode mode) {
  open_result opened = sys_.open_file(WORKING_REPORT_NAME, mode);
  if (!opened.file) {
    return status::file_failure(failure_kind::cannot_create, WORKING_REPORT_NAME, opened.reason);
  }
  writer_ = std::make_unique<text_writer>(std::move(opened.file));
  return status::success();
}

status solution_report::write_block(std::int64_t number, subset_bits subset, fixed_mass first_total,
                                    fixed_mass second_total) {
  std::string text;
  format_text(text, texts::BLOCK_HEADER, {number});
  text.append(texts::FIRST_PART_HEADER);
  for (int k = 1; k <= n_; ++k) {
    if ((subset >> (k - 1)) & 1U) {
      format_text(text, texts::ITEM_LINE, {k, in_kilograms(masses_[static_cast<std::size_t>(k)])});
    }
  }
  format_text(text, texts::FIRST_PART_MASS, {in_kilograms(first_total)});
  text.append(texts::SECOND_PART_HEADER);
  for (int k = 1; k <= n_; ++k) {
    if (!((subset >> (k - 1)) & 1U)) {
      format_text(text, texts::ITEM_LINE, {k, in_kilograms(masses_[static_cast<std::size_t>(k)])});
    }
  }
  format_text(text, texts::SECOND_PART_MASS, {in_kilograms(second_total)});
  writer_->write(text);
  if (!writer_->ok()) return close();
  return status::success();
}

status solution_report::close() {
  if (!writer_) return status::success();
  bool failed_at_close = false;
  const io_result closed = writer_->close(&failed_at_close);
  writer_.reset();
  if (closed.ok) return status::success();
  return status::file_failure(
      failed_at_close ? failure_kind::cannot_close : failure_kind::cannot_write,
      WORKING_REPORT_NAME, closed.reason);
}

}  // namespace balance
