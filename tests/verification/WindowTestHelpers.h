#pragma once

#include <QAbstractButton>
#include <QCoreApplication>
#include <QEvent>
#include <QLabel>
#include <QWidget>
#include <gtest/gtest.h>

// Finding and working the controls of a window by their names.

template <class T>
T* child(const QWidget* window, const QString& name)
{
    T* widget = window ? window->findChild<T*>(name) : nullptr;
    EXPECT_TRUE(widget) << name.toStdString();
    return widget;
}

inline QString labelText(const QWidget* window, const char* name)
{
    auto* label = child<QLabel>(window, QString::fromLatin1(name));
    return label ? label->text() : QString();
}

inline void click(const QWidget* window, const char* name)
{
    if (auto* button = child<QAbstractButton>(window, QString::fromLatin1(name)))
        button->click();
}

// Runs what is queued, deletions of closed windows included.
inline void processEvents()
{
    QCoreApplication::processEvents();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}
