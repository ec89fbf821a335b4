// Views that record what happens to them, for the kit's tests.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "vstgui.h"

// A journal shared by several probes: one line per event, "name:event".
using Journal = std::vector<std::string>;

// A view that fills itself with a colour and journals draws, mouse events and focus changes.
// What it answers to a press is set per test.
class ProbeView : public CView
{
public:
    ProbeView(const CRect& size, std::string name, Journal* journal, CColor fill = kGreyCColor)
        : CView(size), name(std::move(name)), journal(journal), fill(fill)
    {
    }
    ~ProbeView() override
    {
        if (deleted)
            *deleted = true;
    }

    void draw(CDrawContext* context) override
    {
        ++draws;
        context->setFillColor(fill);
        context->drawRect(size_, kDrawFilled);
        if (!stayDirty)
            setDirty(false);
    }
    CMouseEventResult onMouseDown(CPoint& where, const long& buttons) override
    {
        log("down", where);
        lastButtons = buttons;
        if (onDown)
            onDown(this);
        return downResult;
    }
    CMouseEventResult onMouseMoved(CPoint& where, const long& buttons) override
    {
        log("moved", where);
        (void)buttons;
        return kMouseEventHandled;
    }
    CMouseEventResult onMouseUp(CPoint& where, const long& buttons) override
    {
        log("up", where);
        (void)buttons;
        return kMouseEventHandled;
    }
    bool onWheel(const CPoint& where, const float& distance, const long& buttons) override
    {
        (void)buttons;
        lastWheel = distance;
        log("wheel", where);
        return wheelTaken;
    }
    int32_t onKeyDown(VstKeyCode& key) override
    {
        journal->push_back(name + ":key " + std::string(1, static_cast<char>(key.character)));
        return 1;
    }
    void takeFocus() override { journal->push_back(name + ":takeFocus"); }
    void looseFocus() override { journal->push_back(name + ":looseFocus"); }

    void log(const char* what, const CPoint& where)
    {
        journal->push_back(name + ":" + what + " " + std::to_string(static_cast<int>(where.x)) +
                           "," + std::to_string(static_cast<int>(where.y)));
    }

    std::string name;
    Journal* journal;
    CColor fill;
    CMouseEventResult downResult = kMouseEventHandled;
    bool wheelTaken = true;
    bool stayDirty = false;
    int draws = 0;
    long lastButtons = 0;
    float lastWheel = 0;
    bool* deleted = nullptr;
    std::function<void(ProbeView*)> onDown;
};

// An editor interface that journals the frame's callbacks.
class ProbeEditor : public VSTGUIEditorInterface
{
public:
    explicit ProbeEditor(Journal* journal) : journal(journal) {}
    void beginEdit(int32_t index) override
    {
        journal->push_back("editor:begin " + std::to_string(index));
    }
    void endEdit(int32_t index) override
    {
        journal->push_back("editor:end " + std::to_string(index));
    }
    void doIdleStuff() override { journal->push_back("editor:idle"); }
    Journal* journal;
};
