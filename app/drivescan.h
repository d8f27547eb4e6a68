// The discovery thread: one pass over the computer's disks, reported back by a queued signal.
#pragma once

#include <QMetaType>
#include <QThread>
#include <atomic>

#include "kv_common.h"

class EnumerateDrivesThread : public QThread {
    Q_OBJECT

public:
    explicit EnumerateDrivesThread(QObject* parent = nullptr);
    // Tells a running pass to stop and waits for it: a thread object must not die running.
    ~EnumerateDrivesThread() override;

    // The result of the latest pass; read by the window only after EnumerateComplete.
    KV_DriveDiscoveryList driveList;

    // ---- The window's side; GUI thread only -------------------------------------------
    //
    // A pass that the window abandons is never forced to end: it is told to stop (the drive
    // library looks at the flag between disks, before each SCT status read and after each SCT
    // pause, so at most one more request or pause follows the one in progress) and whatever
    // it then delivers is ignored. A new pass starts only on a thread that has ended; while the
    // abandoned one is still finishing, the new pass is queued and starts when it has. An update
    // run started meanwhile sends its first request only once the thread has ended (updaterun.cpp).

    // Begins a pass now, or as soon as the thread of an abandoned pass has ended. From here
    // until its result is accepted or it is abandoned, the pass is pending.
    void beginPass();
    // Tells the pending pass to stop; its result, if any still comes, is ignored.
    void abandonPass();
    // True while the window waits for the result of a pass.
    bool passPending() const;
    // Given each EnumerateComplete that reaches the window: true when it carries the result
    // of the pending pass, which then is no longer pending; false for an abandoned pass.
    bool acceptResult();
    // Abandons any pass and waits until the thread has ended (closing the window).
    void stopAndWait();
    // Waits until the thread has ended; whatever the pass wrote is then visible here.
    void waitEnded();

signals:
    void EnumerateComplete(KV_DriveDiscoveryList* _List);

protected:
    void run() override;

private:
    void threadEnded();

    // The hand-overs between the pass and the window, each a release by the pass and an
    // acquire by the window: the list before the pass signals, and the end of the pass.
    std::atomic<bool> stopRequested_{false};  // read by the pass, set by the window
    std::atomic<unsigned> listsReady_{0};
    std::atomic<unsigned> passesEnded_{0};
    bool pending_ = false;                    // the window waits for a result
    bool threadBusy_ = false;                 // started, and its end not yet seen by the window
    bool startQueued_ = false;                // begin a pass when the busy thread has ended
};

Q_DECLARE_METATYPE(KV_DriveDiscoveryList*)
