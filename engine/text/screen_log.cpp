// The on-screen copy of the log: its preparation with its edged font at
// start-up, its font's release at shut-down, and its drawing over the
// presented screen while it is shown.
#include <cstring>

#include "engine/text/screen_log.h"

#include "engine/core/engine_state.h"
#include "engine/core/window_link.h"
#include "engine/graphics/lifecycle.h"
#include "engine/text/font_handle.h"

namespace tesra::text {

namespace {

int CreateScreenLogFont(ScreenLog& log) {
  core::EngineState& engine = core::State();
  log.font = CreateFontToHandle(nullptr, log.fontSize, 4, FontTypeEdge, -1, -1, 0, -1, -1);
  if (log.font == -1) {
    log.fontExists = 0;
    return -1;
  }
  log.fontExists = 1;
  // The font service marks the font as gone when it deletes it itself
  // (fonts re-initialised or terminated).
  SetFontDeleteNotify(log.font, &engine.screenLogFontDeleted);
  return 0;
}

bool ScreenLogFontAlive(const ScreenLog& log) {
  return log.fontExists && !core::State().screenLogFontDeleted && IsFontHandleValid(log.font);
}

}  // namespace

int PrepareScreenLog() {
  if (!graphics::GraphicsStarted() || !core::MainWindowExists()) return -1;
  ScreenLog& log = State().screenLog;
  if (log.prepared) return 0;
  log.prepared = 1;
  log.fontSize = 16;
  log.lineCount = 0;
  log.linePosition = 0;
  memset(log.lines, 0, sizeof log.lines);
  return CreateScreenLogFont(log);
}

void ReleaseScreenLogFont() {
  ScreenLog& log = State().screenLog;
  if (ScreenLogFontAlive(log)) DeleteFontHandle(log.font);
  log.fontExists = 0;
  log.font = -1;
  // A later start-up prepares the log again.
  log.prepared = 0;
}

bool ScreenLogShown() { return State().screenLog.shown != 0; }

void DrawScreenLog() {
  ScreenLog& log = State().screenLog;
  if (!log.prepared && PrepareScreenLog() != 0) return;
  if (!ScreenLogFontAlive(log) && CreateScreenLogFont(log) != 0) return;
  int lines = graphics::ScreenHeight() / log.fontSize;
  if (lines > kScreenLogLines) lines = kScreenLogLines;
  // Lines hold at most 254 bytes and a terminator.
  for (int i = 0; i < lines; ++i) {
    log.lines[i][kScreenLogLineBytes - 1] = '\0';
    DrawTextStringByFont(0, 16 * i, log.lines[i], PackColor(255, 255, 255), log.font,
                         PackColor(0, 0, 0), 0);
  }
}

}  // namespace tesra::text
