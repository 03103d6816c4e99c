// Calls one of the program's commands and turns the outcome into a record
// the tests can compare: the value, or the rejection's text.
async function attempt(command, args) {
  try {
    return { ok: true, value: await window.quelm.invoke(command, args) };
  } catch (error) {
    return { ok: false, error: typeof error === "string" ? error : String(error) };
  }
}

// Runs the test's steps one at a time, as the test hands them out
// (GET /next, "<step> <query>"), and reports each one's outcome,
// {ok, value} or {ok, error}, as "schritt-<step>-<query>". Once `done()`
// answers true after a report, the page asks for no further step.
async function runSteps(steps, done = () => false) {
  for (;;) {
    const response = await fetch("/next");
    if (response.status !== 200) continue;
    const [step, query] = (await response.text()).split(" ");
    let outcome;
    try {
      outcome = { ok: true, value: await steps[step](query) };
    } catch (error) {
      outcome = { ok: false, error: String(error) };
    }
    await fetch("/report/schritt-" + step + "-" + query, { method: "POST", body: JSON.stringify(outcome) });
    if (done()) return;
  }
}
