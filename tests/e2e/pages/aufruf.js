// Calls one of the program's commands and turns the outcome into a record
// the tests can compare: the value, or the rejection's text.
async function attempt(command, args) {
  try {
    return { ok: true, value: await window.quelm.invoke(command, args) };
  } catch (error) {
    return { ok: false, error: typeof error === "string" ? error : String(error) };
  }
}
