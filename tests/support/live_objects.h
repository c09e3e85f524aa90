#pragma once

#include <QByteArray>
#include <QMap>
#include <QMetaObject>
#include <QObject>

#include <mutex>
#include <unordered_set>

// Qt keeps a table of hooks it calls as every QObject is made and destroyed (the table debugging
// tools use); its layout is part of Qt's binary interface.
extern "C" Q_DECL_IMPORT quintptr qtHookData[];

namespace quillora::test {

/// Every QObject alive in the process, counted through Qt's object hooks: what a test compares
/// before and after a screen is opened and closed, and what the soak benchmark prints. Install
/// it before the application object is made; it is meant for tests and benchmarks only.
class LiveObjects
{
public:
    static void install()
    {
        constexpr int addObjectHook = 3;
        constexpr int removeObjectHook = 4;
        qtHookData[addObjectHook] = reinterpret_cast<quintptr>(&added);
        qtHookData[removeObjectHook] = reinterpret_cast<quintptr>(&removed);
    }

    static qsizetype count()
    {
        const std::lock_guard lock(state().mutex);
        return qsizetype(state().objects.size());
    }

    /// The live objects by class name (the most derived one).
    static QMap<QByteArray, int> byClass()
    {
        const std::lock_guard lock(state().mutex);
        QMap<QByteArray, int> classes;
        for (const QObject *object : state().objects)
            ++classes[QByteArray(object->metaObject()->className())];
        return classes;
    }

private:
    struct State
    {
        std::mutex mutex;
        std::unordered_set<const QObject *> objects;
    };
    static State &state()
    {
        // Never destroyed: objects outlive the statics of a process as it ends.
        static State *const instance = new State;
        return *instance;
    }
    static void added(QObject *object)
    {
        const std::lock_guard lock(state().mutex);
        state().objects.insert(object);
    }
    static void removed(QObject *object)
    {
        const std::lock_guard lock(state().mutex);
        state().objects.erase(object);
    }
};

} // namespace quillora::test
