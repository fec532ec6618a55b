#pragma once

#include <QMainWindow>

// The program's one window: titled "QUORVANTE", sized to the screen, full screen.
class MainWindow : public QMainWindow
{
    Q_OBJECT
public:
    explicit MainWindow(QWidget *parent = nullptr);

    // The body the application library fills.
    QWidget *contentArea() const { return m_content; }

private:
    QWidget *m_content = nullptr;
};
