// The screen shown while nobody is signed in: a card over the background
// picture with the sign-in form, which switches in place to registration and
// can show a field for the second-factor code.
#pragma once

#include "state/app_state.h"

// Draws the screen into the current window and performs this frame's input.
void draw_sign_in(AppState& app);

// The logo and the two titles.
void draw_sign_in_header(bool registering, const TextureCache& textures);
// The link that switches between sign-in and registration, and below it, in
// sign-in mode, the code and recovery links.
void draw_sign_in_switch(AppState& app);
void draw_two_factor_toggle(AppState& app);
void draw_forgot_password_link(AppState& app);
