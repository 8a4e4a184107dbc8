#pragma once

#include <QFrame>

// A sunken line along the top edge of its rectangle and nothing else: a dark line with a
// light one under it, the way the original form toolkit separates a banner from the form.
class Bevel : public QFrame
{
    Q_OBJECT
public:
    explicit Bevel(QWidget* parent = nullptr);

protected:
    void paintEvent(QPaintEvent* event) override;
};
