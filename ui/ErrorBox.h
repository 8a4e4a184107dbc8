#pragma once

#include <QString>

class UserDialogs;

// The program's one error box: an error that leaves any event handler is shown here, once,
// with the application title as caption, and the program goes on with the state the handler
// reached.
namespace ErrorBox {

// Where the box is shown; null writes errors to stderr instead (before start-up, in tests
// that do not record boxes).
void setDialogs(UserDialogs* dialogs);

// Shows `message` with errorBoxText's full-stop rule. A second error raised while the box is
// open goes to stderr rather than stacking boxes; one raised while a widget paints is shown
// after the paint.
void show(const QString& message);

// Marks the delivery of a paint event for as long as it lives.
class PaintScope
{
public:
    explicit PaintScope(bool painting);
    ~PaintScope();
    PaintScope(const PaintScope&) = delete;
    PaintScope& operator=(const PaintScope&) = delete;

private:
    bool m_counted;
};

} // namespace ErrorBox
