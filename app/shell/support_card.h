#pragma once

// The "Support" card of the sidebar and the drawer: the service's state, the
// establishment's support identifier, the current code with its countdown,
// and a picture that dials the support line. It shows the state's support
// fields and follows their changes.

#include <QPointer>
#include <QWidget>

class HomeShellState;
class QLabel;
class QVBoxLayout;
class WidthPicture;

class SupportCard : public QWidget
{
    Q_OBJECT
public:
    explicit SupportCard(HomeShellState *state, QWidget *parent = nullptr);

    void refresh();

private:
    QPointer<HomeShellState> m_state;
    QLabel *m_pill = nullptr;
    QLabel *m_identifier = nullptr;
    QLabel *m_code = nullptr;
    QLabel *m_timer = nullptr;
    QWidget *m_timerGap = nullptr;
    WidthPicture *m_picture = nullptr;
    QString m_style;
};
