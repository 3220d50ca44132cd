#pragma once

#include <memory>
#include <string>
#include <string_view>

#include "core/run_context.h"
#include "platform/host_spelling.h"
#include "platform/text_stream.h"
#include "upload/record_file.h"
#include "upload/record_plan.h"
#include "upload/record_table.h"

namespace dravix {

struct Walk;

// The upload record of one run, from reading the old record to writing the
// pending one: its table (record_table.h), its file (record_file.h) and the
// plan the walk follows (record_plan.h) are kept apart; what a run does with
// them, in order, is here.
class RunRecord {
 public:
  // The record of a run with `upload_record` set, read (a refused one is
  // warned of) and planned for; null without one. `argument` is the
  // directory argument as given, `start` the start directory as the script
  // names it.
  static std::unique_ptr<RunRecord> open(RunContext& ctx, HostSpelling* host, std::string_view argument,
                                         std::string_view start);
  RunRecord(const RunRecord&) = delete;
  RunRecord& operator=(const RunRecord&) = delete;

  RecordPlan& plan() { return *plan_; }

  // Hears every byte that reaches `out`, the script's stream, until
  // stop_hearing: the pending record names the script by them.
  void hear_script(TextStream& out);
  void stop_hearing();

  // After the walk: a record found damaged once the top was listed was not
  // used.
  void report_damage();
  // After the uploads, back in the start directory: what the site no longer
  // holds leaves the server, or the guard says why it does not.
  void write_removals(Walk& walk);
  // The new record waits as the pending one, made with the script heard,
  // once the script is whole; it takes the record's place only when its
  // upload is confirmed. The walk ends in its top directory, where the
  // record lives.
  void write_pending();

 private:
  explicit RunRecord(RunContext& ctx) : ctx_(ctx) {}

  RunContext& ctx_;
  std::string path_;   // from the current directory as the run begins
  std::string shown_;  // in messages: as the walk names its top directory
  RecordTarget target_;
  RecordRead read_;
  std::unique_ptr<RecordPlan> plan_;
  ScriptMark mark_;
  TextStream* heard_ = nullptr;
};

// -U, once the drive is selected: the pending record made with the script
// `confirm_script` names becomes the record. Status 2, and the record as it
// was, when there is no pending record, it was made with another script,
// it keeps a record that has changed since, or the record cannot be written.
int confirm_pending_record(RunContext& ctx);

}  // namespace dravix
