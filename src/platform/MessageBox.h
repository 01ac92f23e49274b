// SPDX-License-Identifier: MIT
// The modal message box with one OK button through which every component
// shows its errors. Texts use CR LF line breaks; tests install a sink that
// records the exact text instead of opening a dialog.
#pragma once

#include <functional>
#include <string>
#include <utility>

namespace dizide {

using MessageSink = std::function<void(const std::string& text)>;

// Shows text (UTF-8) modally, centred over the application's main window
// when there is one, and returns when the user has pressed OK. GUI thread
// only.
void ShowMessage(const std::string& text);

// Replaces the dialog by sink; an empty sink restores the dialog. Returns the
// sink that was installed before.
MessageSink SetMessageSink(MessageSink sink);

// Installs sink for as long as it lives, then puts back the sink that was
// installed before.
class TScopedMessageSink {
 public:
  explicit TScopedMessageSink(MessageSink sink) : FPrevious(SetMessageSink(std::move(sink))) {}
  ~TScopedMessageSink() { SetMessageSink(std::move(FPrevious)); }
  TScopedMessageSink(const TScopedMessageSink&) = delete;
  TScopedMessageSink& operator=(const TScopedMessageSink&) = delete;

 private:
  MessageSink FPrevious;
};

}  // namespace dizide
