// SPDX-License-Identifier: MIT
// What the waveform view, the buffer scroll bar and the captions put on the
// screen, after every change, against the same pictures painted from
// scratch. The view clears and repaints only the rows that changed, the
// scroll bar skips repaints it deems invisible and moves a painted slider,
// the captions draw text laid out earlier, so the fault looked for is a
// stale or misplaced pixel: in the view's bitmap, in a paint, or on the
// window's backing store, which the window paints once a frame.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QHoverEvent>
#include <QPainter>
#include <QPolygon>
#include <QScreen>
#include <QScrollBar>
#include <QTest>
#include <algorithm>
#include <random>

#include "app/WindowTestSupport.h"
#include "support/TempDir.h"
#include "support/rig/AudioRig.h"

namespace dizide::test {
namespace {

constexpr int kFrames = kFramesPerBuffer;
constexpr int kBitmapHeightPx = 109;
constexpr auto kFrameTimeout = std::chrono::seconds(5);  // the longest wait for the window's next frame

QImage Rgb32(const QImage& image) { return image.convertToFormat(QImage::Format_RGB32); }

// What the window's backing store holds at place (window coordinates), once
// every repaint asked for has been done: the window paints at its next frame.
QImage OnScreen(const TForm1& window, const QRect& place) {
  QCoreApplication::sendPostedEvents();
  QCoreApplication::processEvents();
  EXPECT_TRUE(WaitUntil([&] { return !window.FrameClock().Pending(); }, kFrameTimeout))
      << "the frame clock still waits after " << kFrameTimeout.count() << " s";
  return Rgb32(window.screen()
                   ->grabWindow(window.winId(), place.x(), place.y(), place.width(), place.height())
                   .toImage());
}

// The same where control sits.
QImage OnScreen(const QWidget& control) {
  const auto* window = qobject_cast<const TForm1*>(control.window());
  return OnScreen(*window, QRect(control.mapTo(window, QPoint(0, 0)), control.size()));
}

// "" when equal, else where they first differ and how many pixels do.
std::string Difference(const QImage& actual, const QImage& expected) {
  if (actual.size() != expected.size()) {
    return "size " + std::to_string(actual.width()) + "x" + std::to_string(actual.height()) +
           ", expected " + std::to_string(expected.width()) + "x" + std::to_string(expected.height());
  }
  if (actual == expected) return "";
  int count = 0;
  QPoint first(-1, -1);
  for (int y = 0; y < actual.height(); ++y) {
    for (int x = 0; x < actual.width(); ++x) {
      if (actual.pixel(x, y) == expected.pixel(x, y)) continue;
      if (count++ == 0) first = QPoint(x, y);
    }
  }
  return std::to_string(count) + " pixels differ, first at (" + std::to_string(first.x()) + ", " +
         std::to_string(first.y()) + ")";
}

// The waveform of one buffer drawn from scratch: a black bitmap and a green
// polyline through (0, y0), (1, y0), (2, y1) ... (512, y511), where a left
// sample s lies at row H div 2 + (s * H) div 65536 (truncating divisions).
QImage ReferenceWaveform(const int16_t* block) {
  QImage bitmap(kFrames, kBitmapHeightPx, QImage::Format_RGB32);
  bitmap.fill(qRgb(0, 0, 0));
  if (block == nullptr) return bitmap;
  const auto row = [](int s) { return kBitmapHeightPx / 2 + (s * kBitmapHeightPx) / 65536; };
  QPolygon line;
  line << QPoint(0, row(block[0]));
  for (int i = 1; i <= kFrames; ++i) line << QPoint(i, row(block[2 * (i - 1)]));
  QPainter painter(&bitmap);
  painter.setPen(QPen(QColor(qRgb(0, 255, 0)), 1));
  painter.drawPolyline(line);
  return bitmap;
}

// A seeded mix of buffers: silence, constant levels, full-scale extremes,
// noise of any width and offset, steep steps, lone spikes, and nil (an
// empty vector). The right channel is noise throughout: it must not show.
std::vector<std::vector<int16_t>> MixedBuffers(int count) {
  std::mt19937 random(20261222);
  const auto uniform = [&](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(random); };
  const auto level = [&] {
    switch (uniform(0, 3)) {
      case 0: return -32768;
      case 1: return 32767;
      default: return uniform(-32768, 32767);
    }
  };
  std::vector<std::vector<int16_t>> buffers;
  for (int b = 0; b < count; ++b) {
    const int kind = uniform(0, 7);
    if (kind == 7) {
      buffers.emplace_back();  // nil
      continue;
    }
    std::vector<int16_t> left(kFrames, 0);
    switch (kind) {
      case 0:  // silence
        break;
      case 1:  // a constant level
        std::fill(left.begin(), left.end(), static_cast<int16_t>(level()));
        break;
      case 2:  // full-scale extremes, frame by frame
        for (int16_t& s : left) s = uniform(0, 1) ? 32767 : -32768;
        break;
      case 3: {  // noise: from a few LSB to full scale, about any level
        const int width = 1 << uniform(0, 16);
        const int centre = level();
        for (int16_t& s : left) s = static_cast<int16_t>(std::clamp(centre + uniform(-width, width), -32768, 32767));
        break;
      }
      case 4: {  // steep steps between a few levels
        int at = 0;
        while (at < kFrames) {
          const int length = uniform(1, 200);
          const int16_t value = static_cast<int16_t>(level());
          for (int i = at; i < std::min(kFrames, at + length); ++i) left[i] = value;
          at += length;
        }
        break;
      }
      case 5: {  // a lone spike on a level
        std::fill(left.begin(), left.end(), static_cast<int16_t>(uniform(0, 1) ? 0 : level()));
        left[uniform(0, kFrames - 1)] = static_cast<int16_t>(level());
        break;
      }
      case 6: {  // a narrow band near one edge
        const int16_t edge = uniform(0, 1) ? 32767 : -32768;
        for (int16_t& s : left) s = static_cast<int16_t>(edge - (edge > 0 ? 1 : -1) * uniform(0, 1200));
        break;
      }
    }
    std::vector<int16_t> block(2 * kFrames);
    for (int i = 0; i < kFrames; ++i) {
      block[2 * i] = left[i];
      block[2 * i + 1] = static_cast<int16_t>(uniform(-32768, 32767));
    }
    buffers.push_back(std::move(block));
  }
  return buffers;
}

class RepaintTest : public testing::Test {
 protected:
  void SetUp() override { ShownMessages().clear(); }

  TAudioEnvironment FNoDevice;
};

TEST_F(RepaintTest, EveryWaveformDrawingShowsWhatAFreshDrawingWould) {
  std::unique_ptr<TForm1> window = ShowWindow();
  TWaveformView* view = window->ImageWaveForm;
  std::vector<std::vector<int16_t>> buffers = MixedBuffers(300);
  // A block drawn again, and again after a blank view, changes nothing or
  // everything it inks.
  const std::vector<int16_t> block =
      *std::find_if(buffers.begin(), buffers.end(), [](const std::vector<int16_t>& b) { return !b.empty(); });
  const std::vector<std::vector<int16_t>> again{block, block, {}, block, block};
  buffers.insert(buffers.begin(), again.begin(), again.end());
  for (std::size_t step = 0; step < buffers.size(); ++step) {
    SCOPED_TRACE(testing::Message() << "drawing " << step);
    const int16_t* samples = buffers[step].empty() ? nullptr : buffers[step].data();
    window->DrawWaveForm(samples);
    const QImage bitmap = ReferenceWaveform(samples);
    // The control: the bitmap at its top left, the window's background below.
    QImage control(view->size(), QImage::Format_RGB32);
    control.fill(view->palette().window().color());
    QPainter(&control).drawImage(0, 0, bitmap);
    EXPECT_EQ(Difference(Rgb32(view->pixmap().toImage()), bitmap), "") << "the bitmap";
    EXPECT_EQ(Difference(Rgb32(view->grab().toImage()), control), "") << "the control's paint";
    EXPECT_EQ(Difference(OnScreen(*view), control), "") << "the screen";
    if (HasFailure()) break;
  }
}

// A plain scroll bar that tells where its parts are.
class TPlainScrollBar : public QScrollBar {
 public:
  using QScrollBar::QScrollBar;
  QRect Part(QStyle::SubControl part) const {
    QStyleOptionSlider option;
    initStyleOption(&option);
    return style()->subControlRect(QStyle::CC_ScrollBar, &option, part, this);
  }
};

// reference takes bar's range, steps, position and enabled state.
void Mirror(const QScrollBar& bar, QScrollBar& reference) {
  reference.setRange(bar.minimum(), bar.maximum());
  reference.setSingleStep(bar.singleStep());
  reference.setPageStep(bar.pageStep());
  reference.setValue(bar.value());
  reference.setEnabled(bar.isEnabled());
}

// The mouse over the bar, as the plain bar's reference sees it: under the
// mouse, with the part at local lit.
void HoverReference(QScrollBar& reference, const QPoint& local) {
  reference.setAttribute(Qt::WA_UnderMouse, true);
  QHoverEvent enter(QEvent::HoverEnter, QPointF(local), QPointF(reference.mapToGlobal(local)), QPointF(-1, -1));
  QCoreApplication::sendEvent(&reference, &enter);
}

void UnhoverReference(QScrollBar& reference) {
  reference.setAttribute(Qt::WA_UnderMouse, false);
  QHoverEvent leave(QEvent::HoverLeave, QPointF(-1, -1), QPointF(-1, -1), QPointF(-1, -1));
  QCoreApplication::sendEvent(&reference, &leave);
}

TEST_F(RepaintTest, TheBufferScrollBarShowsWhatAPlainScrollBarWould) {
  std::unique_ptr<TForm1> window = ShowWindow();
  TBufferScrollBar* bar = window->ScrollBar1;
  // The reference: a plain scroll bar of the same window, place and style,
  // never shown; grab() paints it whole.
  TPlainScrollBar reference(Qt::Horizontal, window.get());
  reference.setGeometry(bar->geometry());
  reference.hide();
  const QPoint away = window->ButtonClose->geometry().center();
  QTest::mouseMove(window.get(), away);

  std::mt19937 random(4711);
  const auto uniform = [&](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(random); };
  // Long files move the slider by a pixel only every few thousand buffers.
  const int maxima[] = {0, 1, 2, 100, 517, 10000, 1000000, 5000000};
  bool hovered = false;
  int checks = 0;
  int hoveredChecks = 0;
  // After each change: the screen and the bar's own paint show what the
  // plain bar paints in the same state.
  const auto check = [&](const std::string& what) {
    SCOPED_TRACE(testing::Message() << "check " << checks << ": " << what << ", range " << bar->minimum()
                                    << ".." << bar->maximum() << ", value " << bar->value()
                                    << (bar->isEnabled() ? "" : ", disabled") << (hovered ? ", hovered" : ""));
    ++checks;
    hoveredChecks += hovered;
    ASSERT_EQ(bar->underMouse(), hovered);
    Mirror(*bar, reference);
    const QImage expected = Rgb32(reference.grab().toImage());
    EXPECT_EQ(Difference(OnScreen(*bar), expected), "") << "the screen";
    EXPECT_EQ(Difference(Rgb32(bar->grab().toImage()), expected), "") << "the bar's paint";
  };
  check("shown");
  for (int step = 0; step < 400 && !HasFailure(); ++step) {
    const int lo = bar->minimum();
    const int hi = bar->maximum();
    const int pixel = std::max(1, (hi - lo) / 400);  // about a pixel of slider travel
    const int end = uniform(0, 1) ? lo : hi;
    const int inward = end == lo ? 1 : -1;
    switch (uniform(0, 19)) {
      case 0: case 1: case 2: case 3: case 4:
        bar->setValue(bar->value() + (uniform(0, 1) ? 1 : -1));
        check("single step");
        break;
      case 5: case 6: case 7: case 8:
        bar->setValue(bar->value() + uniform(-2 * pixel, 2 * pixel));
        check("creep");
        break;
      case 9: case 10:
        bar->setValue(uniform(lo, hi));
        check("jump");
        break;
      case 11:
        bar->setValue(end);
        check("to an end");
        break;
      case 12:
        bar->setValue(end + inward);
        check("next to an end");
        bar->setValue(end);
        check("onto the end by a step");
        break;
      case 13:
        bar->setValue(end);
        check("at an end");
        bar->setValue(end + inward);
        check("off the end by a step");
        break;
      case 14: case 15:
        bar->setMaximum(maxima[uniform(0, static_cast<int>(std::size(maxima)) - 1)]);
        check("new maximum");
        break;
      case 16:
        bar->setEnabled(!bar->isEnabled());
        check("enabled toggled");
        break;
      case 17:
        bar->triggerAction(uniform(0, 1) ? QAbstractSlider::SliderSingleStepAdd : QAbstractSlider::SliderSingleStepSub);
        check("triggered step");
        break;
      default:
        // The mouse moves onto the bar, over any of its parts, or away.
        hovered = !hovered;
        if (hovered) {
          // Anywhere, or on the slider or an arrow, the parts that light up.
          Mirror(*bar, reference);
          const QStyle::SubControl parts[] = {QStyle::SC_ScrollBarSlider, QStyle::SC_ScrollBarSubLine,
                                              QStyle::SC_ScrollBarAddLine};
          const int part = uniform(0, 3);
          const QPoint at = part == 3 ? QPoint(uniform(0, bar->width() - 1), uniform(0, bar->height() - 1))
                                      : reference.Part(parts[part]).center();
          QTest::mouseMove(window.get(), bar->mapTo(window.get(), at));
          HoverReference(reference, at);
          check("mouse onto the bar");
        } else {
          QTest::mouseMove(window.get(), away);
          UnhoverReference(reference);
          check("mouse away");
        }
    }
  }
  EXPECT_GT(hoveredChecks, 100);
}

// The captions against a plain QLabel of the same place, font, frame and
// alignment, painted on the window's background, for the texts they show.
TEST_F(RepaintTest, CaptionsShowWhatAPlainLabelWould) {
  std::unique_ptr<TForm1> window = ShowWindow();
  std::vector<QString> texts{
      "StaticTextCpuLoad", "0,3 %", "12,0 %", "100,0 %", "499421:37:22", "0:00:01", "$00000004", "$00000010",
      "Buffer", "", "W", "iiii", "0,3 %"};
  // Buffer numbers: every pair of digits, and long numbers.
  for (int n = 0; n < 100; ++n) texts.push_back(QString::number(n));
  for (int n : {100, 101, 111, 119, 1000, 10007, 123456, 9999999, 2147483647}) texts.push_back(QString::number(n));
  for (QLabel* caption : {window->LabelBufferNr, window->StaticTextPAFlags, window->StaticTextPATime,
                          window->StaticTextCpuLoad}) {
    QLabel reference(window.get());
    reference.setGeometry(caption->geometry());
    reference.setFont(caption->font());
    reference.setAlignment(caption->alignment());
    reference.setFrameStyle(caption->frameStyle());
    reference.setLineWidth(caption->lineWidth());
    reference.hide();
    for (const QString& text : texts) {
      SCOPED_TRACE(testing::Message() << "text \"" << text.toStdString() << "\" at " << caption->x() << ", "
                                      << caption->y());
      caption->setText(text);
      reference.setText(text);
      QImage expected(caption->size(), QImage::Format_RGB32);
      expected.fill(window->palette().window().color());
      reference.render(&expected, QPoint(), QRegion(), QWidget::DrawChildren);
      EXPECT_EQ(Difference(OnScreen(*caption), expected), "") << "the screen";
      EXPECT_EQ(caption->size(), reference.size());
    }
  }
}

// The buffer number spans no more than the loaded file's numbers need: at
// its whole place the window shows what a plain label over that place would,
// for the first, a middle and the last buffer, after a longer file and after
// a shorter one.
TEST_F(RepaintTest, TheBufferNumberShowsWhatALabelOverItsWholePlaceWould) {
  std::unique_ptr<TForm1> window = ShowWindow();
  QLabel* caption = window->LabelBufferNr;
  const QRect place(caption->pos(), QPoint(window->width() - 9, caption->geometry().bottom()));
  QLabel reference(window.get());
  reference.setGeometry(place);
  reference.setFont(caption->font());
  reference.setAlignment(caption->alignment());
  reference.hide();
  TTempDir folder;
  for (const int buffers : {20, 2000, 20}) {
    const std::string file = folder.File(std::to_string(buffers) + ".wav");
    WriteWav(file, PatternWav(buffers));
    ASSERT_EQ(window->LoadAudioFile(file), 0);
    for (const int buffer : {0, buffers / 3, buffers - 1}) {
      SCOPED_TRACE(testing::Message() << "buffer " << buffer << " of " << buffers);
      window->ScrollBar1->setValue(buffer);
      reference.setText(QString::number(buffer));
      QImage expected(place.size(), QImage::Format_RGB32);
      expected.fill(window->palette().window().color());
      reference.render(&expected, QPoint(), QRegion(), QWidget::DrawChildren);
      EXPECT_EQ(Difference(OnScreen(*window, place), expected), "");
      EXPECT_LT(caption->width(), place.width()) << "the caption spans the numbers only";
    }
  }
}

}  // namespace
}  // namespace dizide::test
