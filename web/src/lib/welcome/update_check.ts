// The automatic update check at start: armed once the preferences are read with `update_check`
// on, it runs 4,000 ms later, once per page. The check itself belongs to the update screens,
// which register it here.

export const UPDATE_CHECK_DELAY_MS = 4000;

type Check = () => void;

let check: Check | null = null;
let armed = false;
let due = false;
let still_wanted: () => boolean = () => true;

/** Registers the automatic check (`app_check_update` with `automatic` true); a check that fell
 *  due before it was registered runs at once. Gives the function that removes it. */
export function register_update_check(run: Check): () => void {
  check = run;
  if (due) {
    due = false;
    run();
  }
  return () => {
    if (check === run) check = null;
  };
}

/** Arms the check unless it is armed already; `wanted` is asked again when it falls due, so
 *  that a preference turned off meanwhile stops it (and it may be armed again later). */
export function arm_update_check(wanted: () => boolean, delay: number = UPDATE_CHECK_DELAY_MS): void {
  if (armed) return;
  armed = true;
  still_wanted = wanted;
  setTimeout(() => {
    if (!still_wanted()) {
      armed = false;
      return;
    }
    if (check) check();
    else due = true;
  }, delay);
}

/** Forgets the arming and the registered check (tests). */
export function reset_update_check(): void {
  check = null;
  armed = false;
  due = false;
}
