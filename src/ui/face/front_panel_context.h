#pragma once

// What the front panel needs from the window that owns it.

struct Recording;
struct PortSettings;
class MessagePresenter;
class PictureTable;

struct FrontPanelContext {
    Recording& recording;
    const PortSettings& settings;
    MessagePresenter& messages;
    const PictureTable& pictures;
    int screenWidth; // the layout is wide above 800 pixels, narrow otherwise
};
