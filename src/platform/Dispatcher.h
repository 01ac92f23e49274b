// SPDX-License-Identifier: MIT
// The one object on the GUI thread that receives everything other threads
// hand over: posted window messages and queued calls. Posting to one object
// keeps both kinds in a single FIFO, in the order they were posted.
#pragma once

#include <QEvent>
#include <QObject>

namespace dizide {

class TMainThreadDispatcher : public QObject {
 public:
  // An event that does its work when the dispatcher receives it.
  class TDispatchedEvent : public QEvent {
   public:
    TDispatchedEvent();
    virtual void Dispatch() = 0;
  };

  // Creates the dispatcher as a child of the application object, on the GUI
  // thread. Does nothing when it exists already.
  static void Create();

  // Any thread: queues event for the GUI thread and takes ownership of it.
  // Without a dispatcher the event is deleted at once and false returned.
  static bool Post(TDispatchedEvent* event);

  ~TMainThreadDispatcher() override;

 protected:
  bool event(QEvent* e) override;

 private:
  TMainThreadDispatcher();
  static QEvent::Type EventType();
};

}  // namespace dizide
