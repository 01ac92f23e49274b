// SPDX-License-Identifier: MIT
#include "audio/io/PlayerTestSupport.h"

#include <algorithm>

#include "support/Deadline.h"
#include "support/fixtures/AudioFixtures.h"

namespace dizide::test {

TMainWindowStandIn::TMainWindowStandIn()
    : FMainWindow(this, [this](std::string_view line) { LogLines.emplace_back(line); }),
      FBoxes([this](const std::string& text) { MessageBoxes.push_back(text); }) {
  FMainWindow.Publish();
}

bool TMainWindowStandIn::event(QEvent* e) {
  if (e->type() != TWindowMessageEvent::EventType()) return QObject::event(e);
  const auto* m = static_cast<TWindowMessageEvent*>(e);
  Messages.push_back({m->Msg, m->WParam, m->LParam});
  return true;
}

int TMainWindowStandIn::Count(uint32_t msg) const {
  return static_cast<int>(std::count_if(Messages.begin(), Messages.end(),
                                        [msg](const TPostedMessage& m) { return m.Msg == msg; }));
}

void WritePlayerWav(const std::string& path, int64_t frames) {
  TWavFixture fixture;
  fixture.Frames = frames;
  fixture.Generator = NonSilentSample;
  WriteWav(path, fixture);
}

std::size_t MatchBuffers(const std::vector<int16_t>& capture, std::size_t& sample,
                         const int16_t* block, uint32_t numBuffers, uint32_t first,
                         std::size_t maxBuffers) {
  while (sample + 1 < capture.size() && capture[sample] == 0 && capture[sample + 1] == 0) sample += 2;
  std::size_t matched = 0;
  while (matched < maxBuffers && sample + kSamplesPerBuffer <= capture.size()) {
    // With numBuffers 40 and first 38, the third match (matched 2) wraps to buffer 0.
    const int16_t* expected = block + ((first + matched) % numBuffers) * kSamplesPerBuffer;
    // On a mismatch sample stays at the start of the failing buffer, so a caller can go on from
    // there.
    if (!std::equal(expected, expected + kSamplesPerBuffer, capture.begin() + sample)) break;
    sample += kSamplesPerBuffer;
    ++matched;
  }
  return matched;
}

bool SilentFrom(const std::vector<int16_t>& capture, std::size_t sample) {
  // Clamping keeps the iterator in range; a start at or past the end gives true.
  return std::all_of(capture.begin() + std::min(sample, capture.size()), capture.end(),
                     [](int16_t s) { return s == 0; });
}

void StopAndSettle(TDizidePortAudioIO& player) {
  player.Player_Stop();
  EXPECT_TRUE(PollUntil([] { return !CallbackBusy.load(); }, kTimeout)) << "a fill that never ends";
}

std::function<void(TDizidePortAudioIO&)> StopAtTheEnd(std::atomic<bool>& stopped) {
  return [&stopped](TDizidePortAudioIO& player) {
    // The rule runs before each read, so stopped limits it to one stop. It is set only after
    // settling, and must outlive the rule, which holds a reference.
    if (player.Player_Finished() && !stopped.load()) {
      StopAndSettle(player);
      stopped.store(true);
    }
  };
}

void TPlayerOnCaptureTest::SetUp() {
  Player = std::make_unique<TDizidePortAudioIO>(nullptr, PlayerCallback);
  ASSERT_TRUE(Player->PA_IsRunning());
  ASSERT_EQ(Player->PA_SampleRate(), 44100u);
}

void TPlayerOnCaptureTest::TearDown() {
  // The rule dereferences Player, so it is removed before the player is destroyed.
  Alsa.SetBeforeRead({});
  Player.reset();
}

bool TPlayerOnCaptureTest::Play(std::function<void(TDizidePortAudioIO&)> rule, const std::function<bool()>& done) {
  Alsa.SetBeforeRead([this, rule = std::move(rule)] { rule(*Player); });
  Player->Player_Start();
  return WaitUntil(done, kTimeout);
}

}  // namespace dizide::test
