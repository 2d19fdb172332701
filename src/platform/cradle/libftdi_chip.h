// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once
// The FTDI chip interface over libftdi1: the only file that sees <ftdi.h>.

#include <list>
#include <memory>
#include <vector>

#include "platform/cradle/ftdi_chip.h"

struct ftdi_context;
struct ftdi_transfer_control;

namespace qm {

class LibftdiChip : public FtdiChip {
 public:
  LibftdiChip();
  ~LibftdiChip() override;
  LibftdiChip(const LibftdiChip&) = delete;
  LibftdiChip& operator=(const LibftdiChip&) = delete;

  FtdiError list(std::vector<FtdiDevice>& found) override;
  FtdiError open(const FtdiDevice& device) override;
  FtdiError start_bitbang(uint8_t outputs, int baudrate) override;
  FtdiError write(std::span<const uint8_t> bytes) override;
  FtdiError read(std::span<uint8_t> into) override;
  void close() override;

 private:
  struct Write {
    ftdi_transfer_control* tc;
    std::vector<uint8_t> bytes;  // libftdi sends from it until the transfer is done
  };
  FtdiError failed(FtdiError::Kind kind) const;
  FtdiError finish(ftdi_transfer_control* tc, int& done);
  FtdiError reap(bool all);

  ftdi_context* ctx_ = nullptr;
  bool open_ = false;
  std::list<Write> writes_;
};

}  // namespace qm
