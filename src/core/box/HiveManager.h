#pragma once

#include <QCoroTask>

#include "Box.h"
#include "BoxStore.h"
#include "common/Result.h"

#include <QMetaObject>

#include <memory>

// Receives every change of the vault's item box (the vault browser implements it and registers it).
class BoxChangeListener {
public:
    virtual ~BoxChangeListener() = default;
    virtual void onBoxChanged(const BoxEvent& event) = 0;
};

// The one place that opens, closes, watches, checks and deletes the vault's item box.
class HiveManager {
public:
    static constexpr const char* kItemsBox = "items";

    // Points the box store at OrviPaths::hive() and registers the record types.
    static Result<void> init();
    // Opens "items" with the unlocked wallet's key (crash recovery on), purges due trash, watches. Opened only to
    // read, it neither purges nor watches, and damage is reported without repair (Box::recovery()).
    static Result<void> openBoxes(BoxAccess access = BoxAccess::readWrite);
    // openBoxes with the reading and decoding of the box on a worker thread, so the calling (user-interface) thread
    // keeps drawing; the box becomes items() on the calling thread in one step once it is whole. Nothing may use
    // the box meanwhile, nor close or reopen it.
    static QCoro::Task<Result<void>> openBoxesInBackground(BoxAccess access = BoxAccess::readWrite);
    static void closeBoxes();
    // What a lock does to the box: it is closed, its items and key are let go of, and items() is null until the next
    // open, so nothing reaches a box that a background open may be filling.
    static void forgetBoxes();
    static Result<void> deleteBoxes();
    static Result<void> reset();
    // Opens "items" in the temp folder with the key and crash recovery off; never changes a file.
    static bool isEncryptionKeyCorrect(std::span<const uint8_t> key);
    // Replaces any earlier subscription, so each change is handled once however often the vault unlocks.
    static void watchBoxes();
    static void unwatchBoxes();

    // The item box, or null before the first open and after a reset.
    static Box* items();
    static BoxStore& store();
};
