/* Types keys and clicks into a KWin session as its fake-input protocol
 * (org_kde_kwin_fake_input) takes them, for the KDE end-to-end tests:
 *   kwin_fake_input keys CODE...    presses the evdev key codes in order, then releases them in reverse
 *   kwin_fake_input click X Y       moves the pointer to X,Y and clicks its left button
 * KWin answers only where KWIN_WAYLAND_NO_PERMISSION_CHECKS=1 was set for it. */
#include "fake-input-client-protocol.h"

#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>
#include <wayland-client.h>

#define BTN_LEFT 0x110

static struct org_kde_kwin_fake_input* fake_input;

static void global(void* data, struct wl_registry* registry, uint32_t name, const char* interface, uint32_t version) {
  (void)data;
  if (strcmp(interface, org_kde_kwin_fake_input_interface.name) == 0 && version >= 4)
    fake_input = wl_registry_bind(registry, name, &org_kde_kwin_fake_input_interface, 4);
}

static void global_remove(void* data, struct wl_registry* registry, uint32_t name) {
  (void)data;
  (void)registry;
  (void)name;
}

static const struct wl_registry_listener registry_listener = {global, global_remove};

int main(int argc, char** argv) {
  if (argc < 3 || (strcmp(argv[1], "keys") != 0 && !(strcmp(argv[1], "click") == 0 && argc == 4))) {
    fprintf(stderr, "usage: %s keys CODE... | click X Y\n", argv[0]);
    return 2;
  }
  struct wl_display* display = wl_display_connect(NULL);
  if (!display) {
    fprintf(stderr, "no Wayland display\n");
    return 1;
  }
  struct wl_registry* registry = wl_display_get_registry(display);
  wl_registry_add_listener(registry, &registry_listener, NULL);
  wl_display_roundtrip(display);
  if (!fake_input) {
    fprintf(stderr, "the compositor offers no org_kde_kwin_fake_input 4\n");
    return 1;
  }
  org_kde_kwin_fake_input_authenticate(fake_input, "korvel-meet tests", "types as the person would");
  if (strcmp(argv[1], "keys") == 0) {
    for (int i = 2; i < argc; ++i) {
      org_kde_kwin_fake_input_keyboard_key(fake_input, (uint32_t)atoi(argv[i]), WL_KEYBOARD_KEY_STATE_PRESSED);
      wl_display_roundtrip(display);
      usleep(30000);
    }
    for (int i = argc - 1; i >= 2; --i) {
      org_kde_kwin_fake_input_keyboard_key(fake_input, (uint32_t)atoi(argv[i]), WL_KEYBOARD_KEY_STATE_RELEASED);
      wl_display_roundtrip(display);
      usleep(30000);
    }
  } else {
    org_kde_kwin_fake_input_pointer_motion_absolute(fake_input, wl_fixed_from_int(atoi(argv[2])),
                                                    wl_fixed_from_int(atoi(argv[3])));
    wl_display_roundtrip(display);
    usleep(50000);
    org_kde_kwin_fake_input_button(fake_input, BTN_LEFT, WL_POINTER_BUTTON_STATE_PRESSED);
    wl_display_roundtrip(display);
    usleep(30000);
    org_kde_kwin_fake_input_button(fake_input, BTN_LEFT, WL_POINTER_BUTTON_STATE_RELEASED);
  }
  wl_display_roundtrip(display);
  wl_display_disconnect(display);
  return 0;
}
