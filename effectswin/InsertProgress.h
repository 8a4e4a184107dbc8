#pragma once

#include <QPointer>
#include <QString>

class QProgressDialog;
class QWidget;

// How far a long insert has come and the user's way out of it. The effects window drives it
// from its insert timer; the tests put a recorder in its place, so no box waits on them.
class InsertProgress
{
public:
    virtual ~InsertProgress() = default;
    // A run of `total` frames starts.
    virtual void begin(const QString& text, int total) = 0;
    // `done` frames of it are made.
    virtual void advance(int done) = 0;
    // The user asked to stop; the window then inserts nothing.
    virtual bool cancelled() const = 0;
    // The run is over, whichever way.
    virtual void end() = 0;
};

// A progress box with Cancel over the window. It appears only for a run long enough to need
// it, so a quick insert does not flash a box.
class DialogInsertProgress final : public InsertProgress
{
public:
    explicit DialogInsertProgress(QWidget* parent) : m_parent(parent) {}
    ~DialogInsertProgress() override;

    void begin(const QString& text, int total) override;
    void advance(int done) override;
    bool cancelled() const override;
    void end() override;

private:
    QWidget* m_parent;
    // Made for each run: the box starts its own clock to appear the moment it is made.
    QPointer<QProgressDialog> m_dialog;
};
