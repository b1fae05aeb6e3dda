/* The input devices of the Wayland tests, as a desktop has them: a keyboard
 * (a virtual one with a US layout, so that the seat has one and windows get
 * the keyboard focus) and a virtual pointer (wlroots' protocol) on the
 * compositor's seat, driven by lines on stdin:
 *   move X Y    absolute motion to (X, Y) of the layout, whose size is given
 *               as the program's two arguments
 *   click N     a press and release of button N (1 left, 2 middle, 3 right)
 *   key C [alt] a press and release of the key with evdev code C, with Alt
 *               held around it when asked
 * One keyboard for the whole session, as on a desktop: the seat's keyboard
 * coming and going (as with one client for each key) makes clients meet
 * modifiers without a keymap.
 * Each line is answered with "ok" once the compositor has received it. */
#define _GNU_SOURCE  // memfd_create
#include <linux/input-event-codes.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/mman.h>
#include <time.h>
#include <unistd.h>
#include <wayland-client.h>
#include <xkbcommon/xkbcommon.h>

#include "virtual-keyboard-unstable-v1-client-protocol.h"
#include "wlr-virtual-pointer-unstable-v1-client-protocol.h"

static struct wl_seat *seat;
static struct zwlr_virtual_pointer_manager_v1 *manager;
static struct zwp_virtual_keyboard_manager_v1 *keyboards;

static void global(void *data, struct wl_registry *registry, uint32_t name, const char *interface,
                   uint32_t version) {
  (void)data;
  (void)version;
  if (strcmp(interface, wl_seat_interface.name) == 0)
    seat = wl_registry_bind(registry, name, &wl_seat_interface, 1);
  else if (strcmp(interface, zwlr_virtual_pointer_manager_v1_interface.name) == 0)
    manager = wl_registry_bind(registry, name, &zwlr_virtual_pointer_manager_v1_interface, 1);
  else if (strcmp(interface, zwp_virtual_keyboard_manager_v1_interface.name) == 0)
    keyboards = wl_registry_bind(registry, name, &zwp_virtual_keyboard_manager_v1_interface, 1);
}

static uint32_t alt_mask;

/* A keyboard with the US layout, or NULL. */
static struct zwp_virtual_keyboard_v1 *make_keyboard(void) {
  struct xkb_context *context = xkb_context_new(XKB_CONTEXT_NO_FLAGS);
  struct xkb_rule_names names = {.layout = "us"};
  struct xkb_keymap *keymap =
      context ? xkb_keymap_new_from_names(context, &names, XKB_KEYMAP_COMPILE_NO_FLAGS) : NULL;
  char *text = keymap ? xkb_keymap_get_as_string(keymap, XKB_KEYMAP_FORMAT_TEXT_V1) : NULL;
  int fd = text ? memfd_create("keymap", MFD_CLOEXEC) : -1;
  struct zwp_virtual_keyboard_v1 *keyboard = NULL;
  size_t size = text ? strlen(text) + 1 : 0;
  if (keymap) alt_mask = 1u << xkb_keymap_mod_get_index(keymap, XKB_MOD_NAME_ALT);
  if (fd >= 0 && write(fd, text, size) == (ssize_t)size) {
    keyboard = zwp_virtual_keyboard_manager_v1_create_virtual_keyboard(keyboards, seat);
    zwp_virtual_keyboard_v1_keymap(keyboard, WL_KEYBOARD_KEYMAP_FORMAT_XKB_V1, fd, (uint32_t)size);
  }
  if (fd >= 0) close(fd);
  free(text);
  xkb_keymap_unref(keymap);
  xkb_context_unref(context);
  return keyboard;
}

static void global_remove(void *data, struct wl_registry *registry, uint32_t name) {
  (void)data;
  (void)registry;
  (void)name;
}

static const struct wl_registry_listener registry_listener = {global, global_remove};

static uint32_t now_ms(void) {
  struct timespec t;
  clock_gettime(CLOCK_MONOTONIC, &t);
  return (uint32_t)(t.tv_sec * 1000 + t.tv_nsec / 1000000);
}

int main(int argc, char **argv) {
  if (argc != 3) {
    fprintf(stderr, "usage: %s WIDTH HEIGHT\n", argv[0]);
    return 2;
  }
  uint32_t width = (uint32_t)atoi(argv[1]);
  uint32_t height = (uint32_t)atoi(argv[2]);
  struct wl_display *display = wl_display_connect(NULL);
  if (display == NULL) {
    fprintf(stderr, "no compositor\n");
    return 1;
  }
  struct wl_registry *registry = wl_display_get_registry(display);
  wl_registry_add_listener(registry, &registry_listener, NULL);
  wl_display_roundtrip(display);
  if (seat == NULL || manager == NULL || keyboards == NULL) {
    fprintf(stderr, "the compositor offers no virtual pointer or keyboard\n");
    return 1;
  }
  struct zwp_virtual_keyboard_v1 *keyboard = make_keyboard();
  if (keyboard == NULL) {
    fprintf(stderr, "no keymap for the virtual keyboard\n");
    return 1;
  }
  struct zwlr_virtual_pointer_v1 *pointer =
      zwlr_virtual_pointer_manager_v1_create_virtual_pointer(manager, seat);
  wl_display_roundtrip(display);
  printf("ready\n");
  fflush(stdout);
  char line[128];
  while (fgets(line, sizeof line, stdin) != NULL) {
    unsigned x, y, button, key;
    if (sscanf(line, "move %u %u", &x, &y) == 2) {
      zwlr_virtual_pointer_v1_motion_absolute(pointer, now_ms(), x, y, width, height);
      zwlr_virtual_pointer_v1_frame(pointer);
    } else if (sscanf(line, "click %u", &button) == 1) {
      uint32_t code = button == 3 ? BTN_RIGHT : button == 2 ? BTN_MIDDLE : BTN_LEFT;
      zwlr_virtual_pointer_v1_button(pointer, now_ms(), code, WL_POINTER_BUTTON_STATE_PRESSED);
      zwlr_virtual_pointer_v1_frame(pointer);
      zwlr_virtual_pointer_v1_button(pointer, now_ms(), code, WL_POINTER_BUTTON_STATE_RELEASED);
      zwlr_virtual_pointer_v1_frame(pointer);
    } else if (sscanf(line, "key %u", &key) == 1) {
      /* The compositor takes the modifiers as the keyboard states them. */
      int alt = strstr(line, "alt") != NULL;
      const uint32_t down = WL_KEYBOARD_KEY_STATE_PRESSED, up = WL_KEYBOARD_KEY_STATE_RELEASED;
      if (alt) {
        zwp_virtual_keyboard_v1_key(keyboard, now_ms(), KEY_LEFTALT, down);
        zwp_virtual_keyboard_v1_modifiers(keyboard, alt_mask, 0, 0, 0);
      }
      zwp_virtual_keyboard_v1_key(keyboard, now_ms(), key, down);
      zwp_virtual_keyboard_v1_key(keyboard, now_ms(), key, up);
      if (alt) {
        zwp_virtual_keyboard_v1_key(keyboard, now_ms(), KEY_LEFTALT, up);
        zwp_virtual_keyboard_v1_modifiers(keyboard, 0, 0, 0, 0);
      }
    } else {
      printf("unknown\n");
      fflush(stdout);
      continue;
    }
    if (wl_display_roundtrip(display) < 0) return 1;
    printf("ok\n");
    fflush(stdout);
  }
  zwlr_virtual_pointer_v1_destroy(pointer);
  zwp_virtual_keyboard_v1_destroy(keyboard);
  wl_display_roundtrip(display);
  wl_display_disconnect(display);
  return 0;
}
