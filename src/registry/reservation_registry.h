// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once
// The capcodes 1 given out, as every back-end keeps them: a capcode 1 is
// reserved before the first row goes out, given once its read-back
// matched, free again when nothing was written, and held when the pager
// may hold it (the run was interrupted, or the read-back differs). A
// capcode 1 that is not free is taken, whichever desk, cradle or batch
// took it.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace qm {

enum class CapcodeState { reserved, given, held };  // free: not in the registry

std::string_view state_text(CapcodeState s);  // "reserved", "given", "held"
std::optional<CapcodeState> state_of_text(std::string_view text);

// The capcodes 1 a registry takes.
inline constexpr uint32_t kLowestCapcode1 = 8;
inline constexpr uint32_t kHighestCapcode1 = 2097151;

// Who wants a capcode 1, and for what.
struct CapcodeClaim {
  uint32_t capcode1 = 0;
  uint32_t capcode2 = 0;
  std::string desk;   // the host name, or --desk NAME
  std::string port;   // the cradle's device, or sim:FILE
  std::string batch;  // empty for none
  std::optional<uint8_t> agent_code;  // none for a capcode brought in from a log
};

struct RegisteredCapcode {
  CapcodeClaim claim;
  CapcodeState state = CapcodeState::reserved;
  std::string reserved_at;  // ISO 8601 with its UTC offset
  std::string settled_at;   // when it became given or held; empty while reserved
};

struct Reservation {
  enum class Outcome {
    reserved,     // the capcode 1 is the claim's: write it
    taken,        // holder has it: write nothing
    unreachable,  // the registry cannot be used: write nothing; why says so
  };
  Outcome outcome = Outcome::unreachable;
  std::optional<RegisteredCapcode> holder;  // for taken, when it is known
  bool again = false;  // reserved: the claim's batch takes over its own held capcode
  std::string why;     // for taken and unreachable, a line for the agent
};

// A pager programmed again with the capcode 1 it was held for settles that
// hold; it is not a repeat. So reserve() takes over a held capcode 1 when
// the claim is of the same batch (a batch's --continue on any desk, or the
// agent repeating the pager), or, for a claim without a batch, from the
// same desk and port (the agent repeating it at that cradle). A given
// capcode 1 is always taken, and so is a reserved one: the run that
// reserved it may still be writing it, and a desk whose run died settles
// its reservations from its run markers (to held, which its batch may then
// take over). A capcode 1 taken over and then released is held again.
class ReservationRegistry {
 public:
  virtual ~ReservationRegistry() = default;

  // The check and the reservation in one step that no other cradle,
  // process or machine can interleave. unreachable may come after the
  // server made the reservation (the connection went before its answer):
  // the capcode 1 then stays taken until release() or settle() reaches it.
  virtual Reservation reserve(const CapcodeClaim& c) = 0;
  // A reserved capcode 1 becomes given or held; settling it again to the
  // state it is in is no error. Why not, else nothing.
  virtual std::optional<std::string> settle(uint32_t capcode1, CapcodeState to) = 0;
  // A reserved capcode 1 to which nothing was written is free again (held
  // again, where it was held before reserve() took it over). A capcode 1
  // that is already free is no error. Why not, else nothing.
  virtual std::optional<std::string> release(uint32_t capcode1) = 0;
  // Every capcode 1 taken, or those of one batch, lowest first; why not in
  // failure.
  virtual std::vector<RegisteredCapcode> list(const std::optional<std::string>& batch, std::string& failure) = 0;
  // capcode1 where it was given (a pager holds it), else nothing; why not
  // in failure. From list() unless a back-end knows a quicker way.
  virtual std::optional<RegisteredCapcode> given(uint32_t capcode1, std::string& failure);
};

}  // namespace qm
