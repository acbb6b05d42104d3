#pragma once
// A model of what a disk holds after a power cut, for tests of the stores that must never lose data.
//
// The test executable that links CrashSimulation.cpp defines the libc calls the stores make (open, write, pwrite,
// ftruncate, fsync, fdatasync, rename, unlink, mkostemp, mkdir, close) and forwards each to the real one, writing down
// every change under the folder it records. From that log simulate() builds what a disk could hold after a power cut
// at each call: the content each file had at its last sync and the folder entries as of the folder's last sync, plus
// any choice of what had not been synced yet: nothing, a prefix of it, a prefix with the last write torn at a byte,
// or a later change that reached the disk while an earlier one did not. Each such disk is laid out in a fresh folder
// and handed to the test's verdict.

#include <QString>
#include <QStringList>

#include <cstdint>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <vector>

// ---- the log of a recorded folder ---------------------------------------------------------------------------

// One change a recorded call made under the folder, or the bracket around one operation of a store.
struct DiskOp {
    enum Kind { write, truncate, syncFile, create, rename, unlink, makeDir, syncDir, begin, end };
    Kind kind = begin;
    int inode = -1;      // data operations and file syncs
    std::string path;    // folder operations and folder syncs, below the recorded folder ("" is the folder itself)
    std::string to;      // rename
    uint64_t offset = 0; // write: where; truncate: the new length
    std::string bytes;
    bool ok = true; // end: whether the operation reported success

    static DiskOp ofFile(Kind kind, int inode, uint64_t offset = 0, std::string bytes = {}) {
        DiskOp op;
        op.kind = kind;
        op.inode = inode;
        op.offset = offset;
        op.bytes = std::move(bytes);
        return op;
    }
    static DiskOp ofName(Kind kind, std::string path, std::string to = {}, int inode = -1) {
        DiskOp op;
        op.kind = kind;
        op.inode = inode;
        op.path = std::move(path);
        op.to = std::move(to);
        return op;
    }

    bool io() const { return kind != begin && kind != end; }
    bool data() const { return kind == write || kind == truncate; }
    bool entry() const { return kind == create || kind == rename || kind == unlink || kind == makeDir; }
};

// What was recorded: the folder as it was when recording began (all of it durable), and every change since.
struct Recording {
    std::vector<std::string> initial; // content of each file present at the start, by inode
    std::map<std::string, int> names; // name -> inode at the start
    std::set<std::string> folders;    // subfolders at the start
    std::vector<DiskOp> log;
    std::vector<std::string> unmodelled; // calls the disk model cannot follow; a test relying on them would lie
};

// Starts writing down the changes under the folder; what it holds now counts as durable.
void startRecording(const QString& folder);

// Brackets one operation of a store, so a crash can be told apart before, during and after it.
void mark(DiskOp::Kind kind, bool ok = true);

Recording stopRecording();

// ---- what a power cut leaves --------------------------------------------------------------------------------

// The kinds of power cut, in the order the report lists them.
enum CutKind { dropped, prefix, torn, zeroFilled, reordered, cutKinds };
inline constexpr const char* cutKindNames[cutKinds] = {"dropped", "prefix", "torn", "torn-zero-filled", "reordered"};

// Where the operations stood when the power went: how many had reported success, and whether one was running.
struct Progress {
    int acknowledged = 0;
    bool inFlight = false;
};

// Whether the disk a power cut left, laid out in the folder, holds what it must; empty when it does.
using Verdict = std::function<QString(const QString& folder, const Progress& progress)>;

// How much a simulation went through, for the test's report.
struct Figures {
    int crashPoints = 0;
    int states[cutKinds] = {};
    int opened = 0;

    int total() const {
        int sum = 0;
        for (int n : states) {
            sum += n;
        }
        return sum;
    }
    QString text() const {
        QStringList kinds;
        for (int k = 0; k < cutKinds; ++k) {
            kinds << QStringLiteral("%1 %2").arg(QString::fromLatin1(cutKindNames[k])).arg(states[k]);
        }
        return QStringLiteral("%1 crash points, %2 disk states (%3), %4 distinct states opened")
            .arg(crashPoints)
            .arg(total())
            .arg(kinds.join(QStringLiteral(", ")))
            .arg(opened);
    }
    void add(const Figures& other) {
        crashPoints += other.crashPoints;
        for (int k = 0; k < cutKinds; ++k) {
            states[k] += other.states[k];
        }
        opened += other.opened;
    }
};

// Simulates a power cut before every call of the recording and after the last, in every way there is to lose what
// had not been synced, and asks the verdict about each distinct disk. The failures, at most a few, described.
QStringList simulate(const Recording& rec, const Verdict& verdict, Figures& figures);
